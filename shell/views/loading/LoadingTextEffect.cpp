/*
 * Blurs what the text-effect camera draws and gives the result to the loading view. Show takes two
 * temporary render textures, points the camera at source and starts a timer; each tick blurs
 * source into destination through half-size temporaries. Hide stops the timer, detaches the camera
 * and returns both textures. The blur material is shared by all instances and is created by the
 * first Show, so RegisterShader must have run before that.
 */
#include "shell/views/loading/LoadingTextEffect.h"

#include "core/Global.h"
#include "core/TimerManager.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Screen.h"
#include "engine/widgets/UITexture.h"
#include "shell/views/loading/LoadingView.h"

LoadingTextEffect::LoadingTextEffect() {
  viewName = kName;
  layer = kLayer;
}

LoadingTextEffect::~LoadingTextEffect() {
  if (fontEffectTimmer > 0) TimerManager::Instance().RemoveRef(fontEffectTimmer);
}

// Returns a reference to the shared pointer itself, so Show can fill it and ResetForTests can
// empty it.
std::shared_ptr<engine::Material>& LoadingTextEffect::blurMaterial() {
  static std::shared_ptr<engine::Material> material;
  return material;
}

void LoadingTextEffect::RegisterShader() {
  if (!engine::Shader::Find(kShader)) engine::Shader::Register(kShader);
}

void LoadingTextEffect::ResetForTests() { blurMaterial().reset(); }

void LoadingTextEffect::Show(const Args&) {
  auto cameraGo = Global::textEffectCameraGO.lock();
  if (cameraGo) cameraGo->SetActive(true);
  const int w = Global::designWidth, h = Global::designHeight;
  // A show over a show gives the earlier targets back first, so none is left taken.
  if (source) engine::RenderTexture::ReleaseTemporary(source);
  if (destination) engine::RenderTexture::ReleaseTemporary(destination);
  source = engine::RenderTexture::GetTemporary(w, h, 0, engine::RenderTextureFormat::ARGB32);
  destination = engine::RenderTexture::GetTemporary(w, h, 0, engine::RenderTextureFormat::ARGB32);
  destination->wrapMode = engine::TextureWrapMode::Repeat;
  if (cameraGo) {
    if (auto camera = cameraGo->GetComponent<engine::Camera>()) camera->setTargetTexture(source);
  }
  Services::View().SetLayerActive(UILayer::OutMainUICamera, true);
  if (!blurMaterial()) {
    auto shader = engine::Shader::Find(kShader);
    if (!shader) errors::NullReference(std::string("shader ") + kShader + " is not registered");
    blurMaterial() = std::make_shared<engine::Material>(shader);
  }
  // A positive id means the timer is already running, so a show over a show keeps that one and
  // does not start a second.
  if (fontEffectTimmer <= 0) {
    // The token dies with the view, so a late tick sees it expired and leaves the destroyed object
    // alone.
    std::weak_ptr<int> alive = alive_;
    TimerManager::Instance().Add(
        fontEffectTimmer,
        [this, alive](int32_t) {
          if (!alive.expired()) FontEffectCallBack();
        },
        kBlurSeconds, std::numeric_limits<int32_t>::max(), false);
  }
}

void LoadingTextEffect::FontEffectCallBack() {
  // Without both targets there is nothing to blur; this is the state before the first Show and
  // after Hide.
  if (!source || !destination) return;
  if (auto active = engine::RenderTexture::active()) active->Fill(engine::Color32{0, 0, 0, 0});
  const int w = engine::Screen::width() / 2, h = engine::Screen::height() / 2;
  const auto& mat = blurMaterial();
  auto temp = [w, h](int depth) {
    auto t = engine::RenderTexture::GetTemporary(w, h, depth, engine::RenderTextureFormat::ARGB32);
    t->filterMode = engine::FilterMode::Bilinear;
    return t;
  };
  auto t1 = temp(16);
  mat->SetVector("_Parameter", engine::Vector4{0.625f, -0.625f, 0, 0});
  engine::Graphics::Blit(source, t1, mat, 0);
  // The spread grows with each round: 0.625 when i is 0, then 1.625 when i is 1. Pass 1 writes t1
  // into t2 and pass 2 writes t2 into a fresh t1, and each texture is released once it has been
  // read, so no more than two temporaries are held at a time.
  for (int i = 0; i < 2; ++i) {
    const float fi = static_cast<float>(i);
    mat->SetVector("_Parameter", engine::Vector4{0.625f + fi, -0.625f - fi, 0, 0});
    auto t2 = temp(0);
    engine::Graphics::Blit(t1, t2, mat, 1);
    engine::RenderTexture::ReleaseTemporary(t1);
    t1 = temp(0);
    engine::Graphics::Blit(t2, t1, mat, 2);
    engine::RenderTexture::ReleaseTemporary(t2);
  }
  engine::Graphics::Blit(t1, destination);
  engine::RenderTexture::ReleaseTemporary(t1);
  // Assigned on every tick because the target is held weakly: it may appear after this view is
  // shown or vanish before it is hidden.
  if (auto target = LoadingView::textEffectTexture.lock()) target->setMainTexture(destination);
}

void LoadingTextEffect::Hide() {
  TimerManager::Instance().RemoveRef(fontEffectTimmer);
  if (auto cameraGo = Global::textEffectCameraGO.lock()) {
    cameraGo->SetActive(false);
    // The camera lets go of source before the texture is released, so it cannot go on drawing into
    // one that has been handed to another user.
    if (auto camera = cameraGo->GetComponent<engine::Camera>()) camera->setTargetTexture(nullptr);
  }
  engine::RenderTexture::ReleaseTemporary(source);
  engine::RenderTexture::ReleaseTemporary(destination);
  // Clearing the pointers makes a later tick return early and keeps the next Show from releasing
  // the same textures again.
  source.reset();
  destination.reset();
  Services::View().SetLayerActive(UILayer::OutMainUICamera, false);
}
