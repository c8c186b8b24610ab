#include "engine/render/CameraRender.h"

#include <algorithm>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {
struct Pending {
  std::weak_ptr<Camera> camera;
  std::function<void(Camera&)> fn;
};
struct RenderState {
  std::vector<Pending> pending;
  int frames = 0;
  // The cameras of the frame being rendered, kept so that a frame allocates nothing for them
  // once it has grown (the step runs every frame once hooked); a nested render lists its own.
  std::vector<std::shared_ptr<Camera>> cameras;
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
  auto b = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}
RenderState& R() {
  static RenderState r;
  return r;
}
void EnsureHooked() {
  static const bool hooked = [] {
    Engine::Instance().AddServiceHook(FramePhase::EndOfFrame, [] { CameraRender::RenderCameras(); });
    return true;
  }();
  (void)hooked;
}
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

void CameraRender::AfterNextRender(const std::shared_ptr<Camera>& camera, std::function<void(Camera&)> fn) {
  if (!camera) errors::ArgumentNull("camera");
  if (!fn) errors::ArgumentNull("callback");
  EnsureHooked();
  R().pending.push_back({camera, std::move(fn)});
}

void CameraRender::RenderCameras() {
  auto& r = R();
  std::erase_if(r.pending, [](const Pending& p) {
    auto c = p.camera.lock();
    return !c || c->destroyed();
  });
  std::vector<std::shared_ptr<Camera>> nested;
  auto& cameras = r.rendering ? nested : r.cameras;
  const bool outer = !r.rendering;
  r.rendering = true;
  struct Done {
    RenderState& r;
    bool outer;
    ~Done() {
      if (!outer) return;
      r.cameras.clear();  // the cameras are not held past the frame
      r.rendering = false;
    }
  } done{r, outer};
  Camera::GetAllCameras(cameras);
  // By depth, equal depths in creation order (an insertion sort: a few cameras, and unlike
  // std::stable_sort it takes no scratch memory).
  for (size_t i = 1; i < cameras.size(); ++i) {
    for (size_t j = i; j > 0 && cameras[j]->depth() < cameras[j - 1]->depth(); --j) std::swap(cameras[j], cameras[j - 1]);
  }
  for (auto& cam : cameras) {
    if (cam->destroyed() || !cam->isActiveAndEnabled()) continue;
    std::vector<std::shared_ptr<CameraEffect>> effects;
    for (auto& e : cam->gameObject()->GetComponents<CameraEffect>())
      if (e->isActiveAndEnabled()) effects.push_back(e);
    for (auto& e : effects) Guard([&] { e->OnPreRender(); });
    std::vector<std::shared_ptr<CameraEffect>> image;
    for (auto& e : effects)
      if (e->HasImageEffect()) image.push_back(e);
    const int w = cam->pixelWidth(), h = cam->pixelHeight();
    if (!image.empty() && w > 0 && h > 0 && w <= Texture::kMaxSize && h <= Texture::kMaxSize) {
      auto target = std::dynamic_pointer_cast<RenderTexture>(cam->targetTexture());
      auto current = RenderTexture::GetTemporary(w, h);
      DrawCameraImage(*cam, *current);
      for (size_t i = 0; i < image.size(); ++i) {
        const bool last = i + 1 == image.size();
        auto next = last ? target : RenderTexture::GetTemporary(w, h);
        Guard([&] { image[i]->OnRenderImage(current, next); });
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
    std::vector<std::function<void(Camera&)>> due;
    for (auto it = r.pending.begin(); it != r.pending.end();) {
      if (it->camera.lock() == cam) {
        due.push_back(std::move(it->fn));
        it = r.pending.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& fn : due) Guard([&] { fn(*cam); });
  }
  ++r.frames;
}

int CameraRender::renderedFrames() { return R().frames; }

void CameraRender::SetDrawers(CameraDrawer camera, ScreenDrawer screen) {
  D().camera = std::move(camera);
  D().screen = std::move(screen);
}

bool CameraRender::hasDrawers() { return D().camera && D().screen; }

void CameraRender::DrawCameraImage(Camera& camera, RenderTexture& target) {
  if (D().camera) {
    D().camera(camera, target.pixelsForDrawing(), target.width(), target.height());
  } else {
    target.Fill(ToColor32(camera.backgroundColor()));
  }
}

std::vector<Color32> CameraRender::DrawScreen(int width, int height) {
  Texture::CheckSize(width, height);
  std::vector<Color32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), Color32{0, 0, 0, 255});
  if (D().screen) D().screen(pixels, width, height);
  return pixels;
}

void CameraRender::RenderOne(Camera& camera) {
  if (auto target = std::dynamic_pointer_cast<RenderTexture>(camera.targetTexture())) DrawCameraImage(camera, *target);
}

void CameraRender::Hook() { EnsureHooked(); }

void CameraRender::ResetForTests() {
  R() = RenderState();
  D() = Drawers();
}

}  // namespace engine
