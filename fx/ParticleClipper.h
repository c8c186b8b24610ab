#pragma once
// Particle effects and skeletal renderers inside the widget toolkit's panels: three clippers
// hand the panel's clip rectangle (world units) to clip-aware shaders every half second, and
// three render-order components set material render queues, fixed or one offset above a
// widget's draw call. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/render/Material.h"

namespace engine {
class GameObject;
class Renderer;
class UIPanel;
class UIWidget;
}  // namespace engine

// The clip rectangle (left, bottom, right, top) in world units of a panel's final clip region:
// k = 2 * UI camera orthographic size / design height, measured from "UI Root". The x extent
// comes from `horizontal`, the y extent from `vertical`. nullopt (and an error line) without
// "UI Root" or a UI camera.
std::optional<engine::Vector4> PanelClipRect(const engine::UIPanel& horizontal, const engine::UIPanel& vertical);

class ClipperBase : public engine::MonoBehaviour {
 public:
  static constexpr float ClipInterval = 0.5f;
  int32_t maxClipCnt = 10;
  int32_t clipCnt = 0;
  float HighLight = 1;
  int32_t type = 1;
  engine::Handle<engine::UIPanel> m_targetPanel;

  void ReClipCnt() { clipCnt = 0; }
  virtual void Clip() = 0;

  void Awake() override;
  void Start() override;
  void OnEnable() override { clipCnt = 0; }

 protected:
  // Finds the panels; false (after the error line) when the clipper cannot start.
  virtual bool FindPanels();
  // The renderers the run visits: the active ones under the clipper.
  std::vector<std::shared_ptr<engine::Renderer>> Targets() const;
  bool started_ = false;
};

class ParticleClipper : public ClipperBase {
 public:
  std::string typeName() const override { return "ParticleClipper"; }
  engine::Handle<engine::UIPanel> m_targetPanel_h;
  void Clip() override;

 protected:
  bool FindPanels() override;

 private:
  std::unique_ptr<engine::MaterialPropertyBlock> mpb;
};

class ParticleSystemClipper : public ClipperBase {
 public:
  static constexpr const char* ShaderName = "Ormelle/Particles Additive Area Clip";
  static constexpr const char* meshShaderName = "Quorvane/DiffuseClip";
  std::string typeName() const override { return "ParticleSystemClipper"; }
  std::shared_ptr<engine::Shader> m_shader;
  std::shared_ptr<engine::Shader> m_meshShader;
  void Clip() override;

 protected:
  bool FindPanels() override;
};

class ParticleSystemClipper01 : public ClipperBase {
 public:
  std::string typeName() const override { return "ParticleSystemClipper01"; }
  void Clip() override;
  void OnEnable() override;

 private:
  void ClipNow();
};

class RenderQueue : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "RenderQueue"; }
  std::vector<engine::Handle<engine::Renderer>> renderers;
  int32_t renderQueue = 3000;
  void SetRenderer(const std::vector<std::shared_ptr<engine::Renderer>>& list, int32_t queue);
  void SetRenderQueue();
};

class RenderQueueByUIWidget : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "RenderQueueByUIWidget"; }
  std::vector<engine::Handle<engine::Renderer>> renderers;
  std::vector<std::shared_ptr<engine::Material>> mats;
  engine::Handle<engine::UIWidget> followingWidget;
  int32_t relativeRenderQueue = 0;
  bool setSharedMat = true;
  bool notUpdate = false;

  void SetRenderer(const std::vector<std::shared_ptr<engine::Renderer>>& list,
                   const std::shared_ptr<engine::UIWidget>& widget, int32_t relative);
  void SetRenderQueue();
  // Forgets the renderers and their materials.
  void ClearRenderers();

  void Awake() override;
  void Update() override;

 private:
  void Collect(bool decideShared);
};

class KeepShaderOrder : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "KeepShaderOrder"; }
  int32_t renderQueue = 0;
  void SetRenderQueue();
  void Start() override { SetRenderQueue(); }
};

// The UI helpers of the render-order components (UIHelper forwards to them).
namespace RenderQueueHelper {
// Every RenderQueue on obj itself gets `queue` and applies it.
void SetRenderQueue(const std::shared_ptr<engine::GameObject>& obj, int32_t queue);
// Every active follower under target follows followed's widget with the offset; a follower's
// shared-material flag is cleared when setSharedMat is false (never set); each applies at once.
void SetRenderQueueByUIWidget(const std::shared_ptr<engine::GameObject>& target,
                              const std::shared_ptr<engine::GameObject>& followed, int32_t relativeQueue,
                              bool setSharedMat);
// A null followingObj makes obj's follower forget its renderers. Otherwise obj gets a follower
// (added when missing) of followingObj's widget with all renderers of obj and its active
// children.
void UpdateRenderQueueByUIWidget(const std::shared_ptr<engine::GameObject>& obj,
                                 const std::shared_ptr<engine::GameObject>& followingObj, int32_t relativeQueue);
}  // namespace RenderQueueHelper

void RegisterClipperTypes();
