/*
 * Turns one rendered camera image into a texture and delivers it to whoever asked. The Start
 * methods go through Arm, which stores the request and enables the component; OnRenderImage then
 * picks a path, Capture makes the texture, and Finish passes the frame on, disarms and delivers.
 * Receivers displaced before the capture wait in pending_ and are served by the same Finish. The
 * blur material is shared by all instances through a static slot.
 */
#include "fx/BlurBackground.h"

#include <algorithm>

#include "core/Global.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Screen.h"
#include "engine/widgets/UITexture.h"
#include "fx/ShaderManager.h"
#include "resources/SystemMemory.h"

namespace {

constexpr int64_t kHalveAtMB = 2048;

std::shared_ptr<engine::Material>& BlurMaterialSlot() {
  static std::shared_ptr<engine::Material> m;
  return m;
}

std::shared_ptr<engine::RenderTexture> Temporary(int w, int h) {
  auto rt = engine::RenderTexture::GetTemporary(w, h, 0, engine::RenderTextureFormat::ARGB32);
  rt->filterMode = engine::FilterMode::Bilinear;
  return rt;
}

// The last texture read into a new w x h RGB24 texture (no mipmaps).
std::shared_ptr<engine::Texture2D> ReadBack(const std::shared_ptr<engine::RenderTexture>& rt, int w, int h) {
  // ReadPixels reads the active render texture, so rt is made active first and let go again before
  // the caller returns it to the pool.
  engine::RenderTexture::setActive(rt);
  auto tex = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGB24, false);
  tex->ReadPixels(engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), 0, 0);
  tex->Apply();
  engine::RenderTexture::setActive(nullptr);
  return tex;
}

std::shared_ptr<engine::Texture2D> CopyOf(const engine::Texture2D& tex) {
  auto copy = std::make_shared<engine::Texture2D>(tex.width(), tex.height(), tex.format(), false);
  copy->SetPixels32(tex.GetPixels32());
  copy->Apply();
  return copy;
}

}  // namespace

int CreateBlurBackground::CaptureWidth() {
  const int w = engine::Screen::width();
  // A 1335 x 750 screen at 2048 MB gives 667 x 375, as the division rounds down; above 2048 MB it
  // stays 1335 x 750. The lower bound of 1 keeps a one-pixel side from becoming 0.
  return std::max(1, SystemMemory::MB() <= kHalveAtMB ? w / 2 : w);
}

int CreateBlurBackground::CaptureHeight() {
  const int h = engine::Screen::height();
  return std::max(1, SystemMemory::MB() <= kHalveAtMB ? h / 2 : h);
}

std::shared_ptr<engine::Material> CreateBlurBackground::blurMaterial() {
  auto& m = BlurMaterialSlot();
  if (!m) {
    // A failed lookup leaves the slot empty, so the next blurred capture tries again.
    if (auto shader = ShaderMgr::Find("Hidden/FastBlur")) m = std::make_shared<engine::Material>(shader);
  }
  return m;
}

void CreateBlurBackground::ResetForTests() { BlurMaterialSlot().reset(); }

// Overwrites every request field, so nothing of an earlier request leaks into this one. If view A
// and then view B ask before the same frame, A's receiver moves to pending_ with its own blur flag
// and B's takes its place. Only view receivers are queued; a replaced widget request is not.
void CreateBlurBackground::Arm(Receiver owner, const std::shared_ptr<engine::UITexture>& target, bool blur,
                               bool thrid) {
  // A view whose armed request is replaced still waits for its capture.
  if (enabled() && backgroundOwner) pending_.push_back({std::move(backgroundOwner), withBlur});
  backgroundOwner = std::move(owner);
  targetTexture = target;
  withBlur = blur;
  thridBlur = thrid;
  setEnabled(true);
}

void CreateBlurBackground::StartCreateBackground(Receiver luaView, bool blur) {
  Arm(std::move(luaView), nullptr, blur, false);
}

void CreateBlurBackground::StartBackground(const std::shared_ptr<engine::UITexture>& blurUITexture) {
  thridTexture = blurUITexture;
  // Blur is passed as false because OnRenderImage tests withBlur first; the thridBlur path blurs
  // on its own account.
  Arm(nullptr, nullptr, false, true);
}

void CreateBlurBackground::StartScreenshot(const std::shared_ptr<engine::UITexture>& targetTtexture, bool blur) {
  Arm(nullptr, targetTtexture, blur, false);
}

void CreateBlurBackground::OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                                         const std::shared_ptr<engine::RenderTexture>& destination) {
  if (withBlur) {
    CreatBlurBackground(source, destination);
  } else if (thridBlur) {
    CreatThridBackground(source, destination);
  } else {
    CreatBackground(source, destination);
  }
}

std::shared_ptr<engine::Texture2D> CreateBlurBackground::Capture(const std::shared_ptr<engine::RenderTexture>& source,
                                                                 bool blur) {
  const int w = CaptureWidth(), h = CaptureHeight();
  auto mat = blur ? blurMaterial() : nullptr;
  // mat is null both for a plain request and for a missing shader, so this branch serves both and
  // a blurred request still yields a picture.
  if (!mat) {
    auto rt = Temporary(w, h);
    engine::Graphics::Blit(source, rt);
    auto tex = ReadBack(rt, w, h);
    engine::RenderTexture::ReleaseTemporary(rt);
    return tex;
  }
  auto current = Temporary(w + 2, h + 2);
  mat->SetVector("_Parameter", engine::Vector4(3.36f, -3.36f, 0, 0));
  engine::Graphics::Blit(source, current, mat, 0);
  // Round 0 uses 3.36 and round 1 uses 4.36, each for passes 1 and 2. Every draw goes into a fresh
  // temporary and then releases its input, so no draw reads the texture it writes and `current` is
  // the one temporary left at the end.
  for (int i = 0; i < 2; ++i) {
    const float offset = static_cast<float>(i);
    mat->SetVector("_Parameter", engine::Vector4(3.36f + offset, -3.36f - offset, 0, 0));
    for (int pass : {1, 2}) {
      auto next = Temporary(w, h);
      engine::Graphics::Blit(current, next, mat, pass);
      engine::RenderTexture::ReleaseTemporary(current);
      current = next;
    }
  }
  auto tex = ReadBack(current, w, h);
  engine::RenderTexture::ReleaseTemporary(current);
  return tex;
}

void CreateBlurBackground::CreatBlurBackground(const std::shared_ptr<engine::RenderTexture>& source,
                                               const std::shared_ptr<engine::RenderTexture>& destination) {
  Finish(source, destination, Capture(source, true), false);
}

void CreateBlurBackground::CreatThridBackground(const std::shared_ptr<engine::RenderTexture>& source,
                                                const std::shared_ptr<engine::RenderTexture>& destination) {
  Finish(source, destination, Capture(source, true), true);
}

void CreateBlurBackground::CreatBackground(const std::shared_ptr<engine::RenderTexture>& source,
                                           const std::shared_ptr<engine::RenderTexture>& destination) {
  Finish(source, destination, Capture(source, false), false);
}

void CreateBlurBackground::Finish(const std::shared_ptr<engine::RenderTexture>& source,
                                  const std::shared_ptr<engine::RenderTexture>& destination,
                                  const std::shared_ptr<engine::Texture2D>& texture, bool thrid) {
  engine::Graphics::Blit(source, destination);
  // Disarmed before anything is handed on, so a receiver may arm the next capture.
  setEnabled(false);
  // A moved-from std::function has an unspecified state, and Arm tests backgroundOwner, so it is
  // set to null explicitly.
  auto owner = std::move(backgroundOwner);
  backgroundOwner = nullptr;
  // Taken into a local, so that requests queued by the receivers below wait for the next capture
  // and do not disturb the loop over this one.
  auto waiting = std::move(pending_);
  pending_.clear();
  auto target = targetTexture.lock();
  auto thridTarget = thrid ? thridTexture.lock() : nullptr;
  // StartBackground leaves withBlur false although its capture is blurred, so thrid has to count
  // here too when matching waiting views.
  const bool blurred = withBlur || thrid;

  // Each waiting view gets a texture of its own: a copy of this capture when it is what the
  // view asked for, else its own capture of the same frame. Made before anything is handed
  // on, since a receiver may destroy what it gets.
  std::vector<std::shared_ptr<engine::Texture2D>> own;
  own.reserve(waiting.size());
  for (const auto& p : waiting) own.push_back(p.withBlur == blurred ? CopyOf(*texture) : Capture(source, p.withBlur));

  // If its widget is gone, a thrid capture is dropped, whereas a screenshot whose target is gone
  // ends up in cacheTexture.
  if (thrid) {
    if (thridTarget) thridTarget->setMainTexture(texture);
  } else if (owner) {
    owner(texture);
  } else if (target) {
    target->setMainTexture(texture);
    target->SetDimensions(Global::designWidth + 2, Global::designHeight + 2);
  } else {
    cacheTexture = texture;
  }
  // own[i] was made for waiting[i]. No empty check is needed, as Arm queues a receiver only when
  // it is set.
  for (size_t i = 0; i < waiting.size(); ++i) waiting[i].receiver(own[i]);
}
