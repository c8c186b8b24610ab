/*
 * Keeps effects inside panels and in the right drawing order. The clippers look up their panels in
 * Start, then a repeating timer calls Clip, which has PanelClipRect convert the panel's region and
 * writes it to the renderers below the clipper. The render-order components write queue numbers to
 * materials, either a fixed number or one derived from a widget's draw call. RenderQueueHelper
 * sets these components up from outside, and RegisterClipperTypes makes the types and their fields
 * known to the type registry.
 */
#include "fx/ParticleClipper.h"

#include <algorithm>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIWidget.h"
#include "fx/ShaderManager.h"

namespace {
constexpr const char* kNoPanel = "Cann't find the right UIPanel";
constexpr const char* kNoClip = "Don't need to clip";

// Walks up the given number of parents; 0 levels give t itself, and a chain that is too short
// gives null.
std::shared_ptr<engine::Transform> Ancestor(const std::shared_ptr<engine::Transform>& t, int levels) {
  auto cur = t;
  for (int i = 0; i < levels && cur; ++i) cur = cur->parent();
  return cur;
}
}  // namespace

std::optional<engine::Vector4> PanelClipRect(const engine::UIPanel& horizontal, const engine::UIPanel& vertical) {
  auto root = engine::GameObject::Find("UI Root");
  auto cam = GameUtils::GetSceneServices().uiCamera();
  if (!root || !cam) {
    GameUtils::LogError("clip: no \"UI Root\" or UI camera");
    return std::nullopt;
  }
  // World units per design pixel. With an orthographic size of 1 and a design height of 1000, k is
  // 0.002, so a region centred on 0 and 400 wide reaches from -0.4 to 0.4.
  const float k = 2.0f * cam->orthographicSize() / static_cast<float>(Global::designHeight);
  const engine::Vector3 rootPos = root->transform()->position();
  const engine::Vector3 ox = horizontal.transform()->position() - rootPos;
  const engine::Vector3 oy = vertical.transform()->position() - rootPos;
  const engine::Vector4 h = horizontal.finalClipRegion();
  const engine::Vector4 v = vertical.finalClipRegion();
  // The region holds its centre in x and y and its full size in z and w, hence the halves.
  return engine::Vector4(ox.x + (h.x - h.z / 2) * k, oy.y + (v.y - v.w / 2) * k, ox.x + (h.x + h.z / 2) * k,
                         oy.y + (v.y + v.w / 2) * k);
}

// ---- clippers -----------------------------------------------------------------------------

void ClipperBase::Awake() {
  // InvokeRepeating in Start finds the method by this name. The lambda calls the virtual Clip, so
  // one registration serves the derived clippers.
  RegisterMethod("Clip", [this] { Clip(); });
}

bool ClipperBase::FindPanels() {
  // A panel assigned beforehand is kept; otherwise it must sit on the clipper's own object.
  if (!m_targetPanel) m_targetPanel = gameObject()->GetComponent<engine::UIPanel>();
  auto panel = m_targetPanel.lock();
  if (!panel) {
    GameUtils::LogError(kNoPanel);
    return false;
  }
  if (panel->clipping() != engine::UIPanel::Clipping::SoftClip) {
    GameUtils::LogError(kNoClip);
    return false;
  }
  return true;
}

void ClipperBase::Start() {
  if (!FindPanels()) return;
  // Set only once the panels are found. ParticleSystemClipper01 reads it to know whether it may
  // clip in OnEnable.
  started_ = true;
  // The check prevents a second timer. The first run has no delay, and later ones follow at
  // ClipInterval.
  if (!IsInvoking("Clip")) InvokeRepeating("Clip", 0.0f, ClipInterval);
}

std::vector<std::shared_ptr<engine::Renderer>> ClipperBase::Targets() const {
  // Collected anew on each call, so renderers added or activated since the last run are included.
  return gameObject()->GetComponentsInChildren<engine::Renderer>(false);
}

// Two panels are needed: m_targetPanel_h, looked up on the fourth ancestor, gives the vertical
// extent in Clip, and the base class's panel gives the horizontal one.
bool ParticleClipper::FindPanels() {
  if (!m_targetPanel_h) {
    // A missing fourth ancestor counts as no panel.
    if (auto a = Ancestor(transform(), 4)) m_targetPanel_h = a->gameObject()->GetComponent<engine::UIPanel>();
  }
  if (!m_targetPanel_h) {
    GameUtils::LogError(kNoPanel);
    return false;
  }
  return ClipperBase::FindPanels();
}

void ParticleClipper::Clip() {
  auto panel = m_targetPanel.lock();
  auto vertical = m_targetPanel_h.lock();
  if (!panel || !vertical) return;
  auto rect = PanelClipRect(*panel, *vertical);
  if (!rect) return;
  ++clipCnt;
  if (!mpb) mpb = std::make_unique<engine::MaterialPropertyBlock>();
  mpb->SetVector("_Area", *rect);
  mpb->SetFloat("_HighLight", HighLight);
  mpb->SetFloat("_IsClip", 1);
  // A property block overrides the values per renderer, so the materials themselves stay
  // unchanged.
  for (const auto& r : Targets()) r->SetPropertyBlock(*mpb);
}

bool ParticleSystemClipper::FindPanels() {
  if (!ClipperBase::FindPanels()) return false;
  // Looked up once here, so the repeated Clip runs only compare names and assign.
  m_shader = ShaderMgr::Find(ShaderName);
  m_meshShader = ShaderMgr::Find(meshShaderName);
  return true;
}

void ParticleSystemClipper::Clip() {
  // The limit ends the work, not the timer: with the default of 10 and a run each half second,
  // about the first five seconds are covered. Runs without a rectangle do not count, and enabling
  // the component starts the count again.
  if (!isActiveAndEnabled() || clipCnt >= maxClipCnt) return;
  auto panel = m_targetPanel.lock();
  if (!panel) return;
  auto rect = PanelClipRect(*panel, *panel);
  if (!rect) return;
  ++clipCnt;
  for (const auto& r : Targets()) {
    auto m = r->material();
    if (!m) continue;
    if (!m->shader() || m->shader()->name() != ShaderName) {
      const bool particle = std::dynamic_pointer_cast<engine::ParticleSystemRenderer>(r) != nullptr;
      // Particle renderers and other renderers need different shaders. If the wanted one was not
      // found, the material keeps its own but still gets the values below.
      if (auto s = particle ? m_shader : m_meshShader) m->setShader(s);
    }
    m->SetVector("_Area", *rect);
    m->SetFloat("_HighLight", HighLight);
  }
}

void ParticleSystemClipper01::OnEnable() {
  // The reset must come first, as ClipNow returns at once when the limit was reached earlier.
  // Clipping here rather than at the next timer run avoids showing the effect unclipped for up to
  // half a second.
  clipCnt = 0;
  if (started_) ClipNow();
}

void ParticleSystemClipper01::Clip() {
  if (!isActiveAndEnabled()) return;
  ClipNow();
}

void ParticleSystemClipper01::ClipNow() {
  if (clipCnt >= maxClipCnt) return;
  auto panel = m_targetPanel.lock();
  if (!panel) return;
  auto rect = PanelClipRect(*panel, *panel);
  if (!rect) return;
  ++clipCnt;
  engine::MaterialPropertyBlock block;
  block.SetVector("_Area", *rect);
  block.SetFloat("_HighLight", 1);
  block.SetFloat("_IsClip", 1);
  for (const auto& r : Targets()) r->SetPropertyBlock(block);
}

// ---- render order -------------------------------------------------------------------------

void RenderQueue::SetRenderer(const std::vector<std::shared_ptr<engine::Renderer>>& list, int32_t queue) {
  // Only stores the list and the number; nothing changes on the materials until SetRenderQueue
  // runs.
  renderers.assign(list.begin(), list.end());
  renderQueue = queue;
}

void RenderQueue::SetRenderQueue() {
  for (const auto& h : renderers) {
    auto r = h.lock();
    if (!r) continue;
    for (const auto& m : r->materials()) {
      if (m && m->renderQueue() != renderQueue) m->setRenderQueue(renderQueue);
    }
  }
}

// Rebuilds mats from the renderers still alive. With decideShared the sharing flag is worked out
// again from the shader names; without it the current flag is kept.
void RenderQueueByUIWidget::Collect(bool decideShared) {
  mats.clear();
  if (decideShared) setSharedMat = false;
  for (const auto& h : renderers) {
    auto r = h.lock();
    if (!r) continue;
    if (decideShared) {
      auto first = r->sharedMaterial();
      // A shader name containing "Spine" switches to shared materials from this renderer on, so
      // that reading them does not create instances.
      if (first && first->shader() && first->shader()->name().find("Spine") != std::string::npos) setSharedMat = true;
    }
    for (const auto& m : setSharedMat ? r->sharedMaterials() : r->materials()) {
      if (m) mats.push_back(m);
    }
  }
}

void RenderQueueByUIWidget::Awake() { Collect(true); }

void RenderQueueByUIWidget::Update() {
  // The draw call's queue is read afresh each frame, so the materials follow it when it changes.
  if (!notUpdate) SetRenderQueue();
}

void RenderQueueByUIWidget::SetRenderer(const std::vector<std::shared_ptr<engine::Renderer>>& list,
                                        const std::shared_ptr<engine::UIWidget>& widget, int32_t relative) {
  followingWidget = widget;
  relativeRenderQueue = relative;
  renderers.assign(list.begin(), list.end());
  // SetRenderQueue works on mats, not on renderers, so the materials must be collected first.
  Collect(false);
  SetRenderQueue();
}

void RenderQueueByUIWidget::ClearRenderers() {
  renderers.clear();
  mats.clear();
}

void RenderQueueByUIWidget::SetRenderQueue() {
  auto widget = followingWidget.lock();
  if (!widget) return;
  auto dc = widget->drawCall();
  if (!dc) return;
  // Clamped at 0: a draw call at 3001 with offset 1 gives 3002, while 5 with offset -10 gives 0.
  const int32_t queue = std::max(0, dc->renderQueue + relativeRenderQueue);
  for (const auto& m : mats) {
    if (m) m->setRenderQueue(queue);
  }
}

void KeepShaderOrder::SetRenderQueue() {
  // Inactive systems are included, so they have the right queue when they are switched on later.
  // Only the first material of each is set.
  for (const auto& ps : gameObject()->GetComponentsInChildren<engine::ParticleSystem>(true)) {
    auto r = ps->gameObject()->GetComponent<engine::ParticleSystemRenderer>();
    if (!r) continue;
    auto ms = r->materials();
    if (!ms.empty() && ms[0]) ms[0]->setRenderQueue(renderQueue);
  }
}

// ---- UI helpers ---------------------------------------------------------------------------

namespace RenderQueueHelper {
namespace {
std::shared_ptr<engine::UIWidget> WidgetOf(const std::shared_ptr<engine::GameObject>& followed) {
  // With a null result the error is logged and the callers go on: the follower then has no widget,
  // and its SetRenderQueue leaves the materials as they are.
  auto w = followed ? followed->GetComponent<engine::UIWidget>() : nullptr;
  if (!w) GameUtils::LogError("Can not find UIWideget!");
  return w;
}
}  // namespace

void SetRenderQueue(const std::shared_ptr<engine::GameObject>& obj, int32_t queue) {
  if (!obj) return;
  for (const auto& rq : obj->GetComponents<RenderQueue>()) {
    rq->renderQueue = queue;
    rq->SetRenderQueue();
  }
}

void SetRenderQueueByUIWidget(const std::shared_ptr<engine::GameObject>& target,
                              const std::shared_ptr<engine::GameObject>& followed, int32_t relativeQueue,
                              bool setSharedMat) {
  if (!target) return;
  auto widget = WidgetOf(followed);
  for (const auto& f : target->GetComponentsInChildren<RenderQueueByUIWidget>(false)) {
    f->followingWidget = widget;
    f->relativeRenderQueue = relativeQueue;
    if (!setSharedMat) f->setSharedMat = false;
    f->SetRenderQueue();
  }
}

void UpdateRenderQueueByUIWidget(const std::shared_ptr<engine::GameObject>& obj,
                                 const std::shared_ptr<engine::GameObject>& followingObj, int32_t relativeQueue) {
  if (!obj) return;
  if (!followingObj) {
    // The component stays on the object with empty lists, so its Update has nothing to write and a
    // later call can use it again.
    if (auto f = obj->GetComponent<RenderQueueByUIWidget>()) f->ClearRenderers();
    return;
  }
  auto widget = WidgetOf(followingObj);
  auto f = obj->GetComponent<RenderQueueByUIWidget>();
  if (!f) f = obj->AddComponent<RenderQueueByUIWidget>();
  f->SetRenderer(obj->GetComponentsInChildren<engine::Renderer>(false), widget, relativeQueue);
}
}  // namespace RenderQueueHelper

namespace {
// The fields belong to ClipperBase, so a member pointer would have the base's type; accessors
// taking T let the three clippers share one registration.
template <class T>
void ClipperFields(engine::TypeBuilder<T>&& b) {
  b.template Property<int32_t>("maxClipCnt", [](const T& c) { return c.maxClipCnt; },
                               [](T& c, int32_t v) { c.maxClipCnt = v; })
      .template Property<float>("HighLight", [](const T& c) { return c.HighLight; }, [](T& c, float v) { c.HighLight = v; })
      .template Property<int32_t>("type", [](const T& c) { return c.type; }, [](T& c, int32_t v) { c.type = v; });
}
}  // namespace

void RegisterClipperTypes() {
  auto& r = engine::TypeRegistry::Instance();
  ClipperFields(r.Register<ParticleClipper>("ParticleClipper", "MonoBehaviour"));
  ClipperFields(r.Register<ParticleSystemClipper>("ParticleSystemClipper", "MonoBehaviour"));
  ClipperFields(r.Register<ParticleSystemClipper01>("ParticleSystemClipper01", "MonoBehaviour"));
  r.Register<RenderQueue>("RenderQueue", "MonoBehaviour").Field("renderQueue", &RenderQueue::renderQueue);
  r.Register<RenderQueueByUIWidget>("RenderQueueByUIWidget", "MonoBehaviour")
      .Field("relativeRenderQueue", &RenderQueueByUIWidget::relativeRenderQueue)
      .Field("setSharedMat", &RenderQueueByUIWidget::setSharedMat)
      .Field("notUpdate", &RenderQueueByUIWidget::notUpdate);
  r.Register<KeepShaderOrder>("KeepShaderOrder", "MonoBehaviour").Field("renderQueue", &KeepShaderOrder::renderQueue);
}
