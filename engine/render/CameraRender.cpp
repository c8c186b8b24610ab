/*
 * Runs the end-of-frame camera pass: it gathers the active cameras, orders them by depth, and
 * takes each through its effects, its image and its one-shot callbacks. One static state holds the
 * waiting callbacks, the reusable lists and the pass counter; another holds the installed drawers
 * that supply pixels. The pass joins the engine's frame on the first call that needs it.
 * Single-camera and screen drawing work at once, outside the pass.
 */
#include "engine/render/CameraRender.h"

#include <algorithm>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {
// The camera is held weakly, so a waiting callback does not keep it alive.
struct Pending {
  std::weak_ptr<Camera> camera;
  std::function<void(Camera&)> fn;
};
// Working lists of one render pass, kept so that a frame with nothing new to do allocates
// nothing.
struct Scratch {
  std::vector<std::shared_ptr<Camera>> cameras;
  std::vector<std::shared_ptr<CameraEffect>> effects, image;
  std::vector<std::function<void(Camera&)>> due;
};
struct RenderState {
  std::vector<Pending> pending;
  int frames = 0;
  Scratch scratch;
  bool rendering = false;
};
struct Drawers {
  CameraRender::CameraDrawer camera;
  CameraRender::ScreenDrawer screen;
};
Drawers& D() {
  static Drawers d;
  return d;
}
Color32 ToColor32(const Color& c) {
  // Clamping first keeps the cast within a byte; adding 0.5 makes truncation round to nearest, so
  // 0.5 gives 128 and 1.0 gives 255.
  auto b = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}
RenderState& R() {
  static RenderState r;
  return r;
}
void EnsureHooked() {
  // The static initialiser runs once per process, so the pass is registered once however many
  // callers arrive, and a test reset does not remove it.
  static const bool hooked = [] {
    Engine::Instance().AddServiceHook(FramePhase::EndOfFrame, [] { CameraRender::RenderCameras(); });
    return true;
  }();
  (void)hooked;
}
// Logs a standard exception and carries on, so one failing callback does not stop the effects and
// cameras after it. Other thrown types pass through.
template <class F>
void Guard(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Debug::LogException(e);
  }
}
}  // namespace

void CameraEffect::OnAttached() {
  MonoBehaviour::OnAttached();
  EnsureHooked();
}

void CameraEffect::OnRenderImage(const std::shared_ptr<RenderTexture>& source,
                                 const std::shared_ptr<RenderTexture>& destination) {
  Graphics::Blit(source, destination);
}

// Also usable during a pass: if this camera's callbacks have not been collected yet, the new one
// runs in that same pass.
void CameraRender::AfterNextRender(const std::shared_ptr<Camera>& camera, std::function<void(Camera&)> fn) {
  if (!camera) errors::ArgumentNull("camera");
  if (!fn) errors::ArgumentNull("callback");
  EnsureHooked();
  R().pending.push_back({camera, std::move(fn)});
}

void CameraRender::RenderCameras() {
  auto& r = R();
  // Entries of a merely disabled camera stay and wait until it renders again.
  std::erase_if(r.pending, [](const Pending& p) {
    auto c = p.camera.lock();
    return !c || c->destroyed();
  });
  // A render started from inside a render (a callback) works on lists of its own.
  Scratch local;
  // A nested pass clearing the shared lists would pull them from under the outer pass's loops.
  Scratch& s = r.rendering ? local : r.scratch;
  const bool outer = !r.rendering;
  r.rendering = true;
  // A destructor does this so that it also happens when an exception leaves the pass; otherwise
  // the flag would stay set and later passes would never reuse the shared lists.
  struct Done {
    RenderState& r;
    bool outer;
    ~Done() {
      if (!outer) return;
      // Nothing is held past the frame (a destroyed camera or effect is not kept alive);
      // clearing keeps the storage, so the next frame allocates nothing.
      r.scratch.cameras.clear();
      r.scratch.effects.clear();
      r.scratch.image.clear();
      r.rendering = false;
    }
  } done{r, outer};
  Camera::AllCameras(s.cameras);
  // The strict comparison below leaves equal depths in place: depths 1, 0, 0 become 0, 0, 1 with
  // the two zeros in their old order.
  auto& cameras = s.cameras;
  // Stable by depth (insertion sort: few cameras, no buffer).
  for (size_t i = 1; i < cameras.size(); ++i)
    for (size_t j = i; j > 0 && cameras[j]->depth() < cameras[j - 1]->depth(); --j) std::swap(cameras[j], cameras[j - 1]);
  for (size_t ci = 0; ci < cameras.size(); ++ci) {
    // The copied pointer keeps the camera alive through its own callbacks. The state is tested
    // again because an earlier camera's callbacks may have disabled or destroyed this one.
    auto cam = cameras[ci];
    if (cam->destroyed() || !cam->isActiveAndEnabled()) continue;
    auto& effects = s.effects;
    // Effects are gathered before any of them runs, so callbacks may change the object's
    // components without disturbing the loops. An effect disabled in OnPreRender still gets
    // OnPostRender.
    effects.clear();
    for (const auto& c : cam->gameObject()->components())
      if (auto e = std::dynamic_pointer_cast<CameraEffect>(c); e && e->isActiveAndEnabled()) effects.push_back(std::move(e));
    for (auto& e : effects) Guard([&] { e->OnPreRender(); });
    // Asked after OnPreRender, so an effect can decide there whether it takes part in this frame.
    auto& image = s.image;
    image.clear();
    for (auto& e : effects)
      if (e->HasImageEffect()) image.push_back(e);
    const int w = cam->pixelWidth(), h = cam->pixelHeight();
    if (!image.empty() && w > 0 && h > 0 && w <= Texture::kMaxSize && h <= Texture::kMaxSize) {
      auto target = std::dynamic_pointer_cast<RenderTexture>(cam->targetTexture());
      auto current = RenderTexture::GetTemporary(w, h);
      DrawCameraImage(*cam, *current);
      // Each output becomes the next input: with three effects, the camera image A goes to B, B to
      // C, and C to the target. A null target stands for the screen.
      for (size_t i = 0; i < image.size(); ++i) {
        const bool last = i + 1 == image.size();
        auto next = last ? target : RenderTexture::GetTemporary(w, h);
        Guard([&] { image[i]->OnRenderImage(current, next); });
        // Outside the guard, so the source goes back to the pool even when the effect throws. The
        // final destination is never released here, as it belongs to the camera.
        RenderTexture::ReleaseTemporary(current);
        current = next;
      }
    }
    if (image.empty()) {
      if (auto target = std::dynamic_pointer_cast<RenderTexture>(cam->targetTexture()); target && D().camera)
        Guard([&] { DrawCameraImage(*cam, *target); });
    }
    for (auto& e : effects) Guard([&] { e->OnPostRender(); });
    // One-shot callbacks of this camera (those added meanwhile wait for the next frame).
    auto& due = s.due;
    due.clear();
    // Callbacks are moved out before any runs, because one that calls AfterNextRender appends to
    // this list and would invalidate the iterator.
    for (auto it = r.pending.begin(); it != r.pending.end();) {
      if (it->camera.lock() == cam) {
        due.push_back(std::move(it->fn));
        it = r.pending.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& fn : due) Guard([&] { fn(*cam); });
    // Destroys the callbacks now, releasing whatever they captured before the next camera's turn.
    due.clear();
  }
  // Nothing is held past the pass.
  cameras.clear();
  s.effects.clear();
  s.image.clear();
  // Nested passes count too.
  ++r.frames;
}

int CameraRender::renderedFrames() { return R().frames; }

void CameraRender::SetDrawers(CameraDrawer camera, ScreenDrawer screen) {
  D().camera = std::move(camera);
  D().screen = std::move(screen);
}

bool CameraRender::hasDrawers() { return D().camera && D().screen; }

// The drawer receives the target's own size, which may differ from the camera's pixel size.
void CameraRender::DrawCameraImage(Camera& camera, RenderTexture& target) {
  if (D().camera) {
    D().camera(camera, target.pixelsForDrawing(), target.width(), target.height());
  } else {
    target.Fill(ToColor32(camera.backgroundColor()));
  }
}

std::vector<Color32> CameraRender::DrawScreen(int width, int height) {
  // Checked before allocating, so a negative size cannot turn into a huge unsigned count.
  Texture::CheckSize(width, height);
  std::vector<Color32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), Color32{0, 0, 0, 255});
  if (D().screen) D().screen(pixels, width, height);
  return pixels;
}

void CameraRender::RenderOne(Camera& camera) {
  if (auto target = std::dynamic_pointer_cast<RenderTexture>(camera.targetTexture())) DrawCameraImage(camera, *target);
}

void CameraRender::Hook() { EnsureHooked(); }

// Drops waiting callbacks, the counter and both drawers.
void CameraRender::ResetForTests() {
  R() = RenderState();
  D() = Drawers();
}

}  // namespace engine
