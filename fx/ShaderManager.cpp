/*
 * Finds shaders by name or by effect number and puts them on the graphics or renderers below a
 * transform. Lookups ask the engine first and then the holder map, so InitShaders must have run
 * before a shader known only to the holder can be found. Choose serves both SetEffect, which gives
 * graphics new materials, and SetEffectRender, which changes the shader of materials already
 * there. ShaderMgr collects asset bundle shaders in a separate map that these lookups do not read.
 * Both maps sit in one static state object that has no locking.
 */
#include "fx/ShaderManager.h"

#include <chrono>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Log.h"
#include "resources/ResourcesManager.h"

namespace {

using ShaderMap = std::map<std::string, std::shared_ptr<engine::Shader>>;

// holder stays null until InitShaders has found a ShadersHolder, so readers test it first; tmpList
// holds graphics only while SetEffect runs.
struct State {
  std::unique_ptr<ShaderMap> holder;
  ShaderMap sdic;
  std::vector<std::shared_ptr<engine::Graphic>> tmpList;
};

// Built on the first call, so code running during static initialisation never meets an
// unconstructed state.
State& S() {
  static State s;
  return s;
}

// Counts from its construction, on a steady clock that changes to the system time do not move.
class Stopwatch {
 public:
  long long Ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// SetEffect passes these over: TextMeshPro draws its glyphs from a font atlas through its own
// material, and an effect material would spoil the text. The casts match derived classes too.
bool IsTextMesh(const engine::Graphic& g) {
  return dynamic_cast<const engine::TextMeshProUGUI*>(&g) || dynamic_cast<const engine::TMP_SubMeshUI*>(&g);
}

bool StraightAlpha(int32_t type) {
  return type == static_cast<int32_t>(ShaderType::ColorFill) || type == static_cast<int32_t>(ShaderType::ColorGraphic);
}

}  // namespace

// The position in the array is the effect number, so entries must keep their order. Names may
// repeat: 1 and 7 share a shader, as do 3 and 5.
const std::array<std::string, 11>& ShaderManager::shaderNames() {
  static const std::array<std::string, 11> names{"",
                                                 "UGUI/ImageGray",
                                                 "UI/White",
                                                 "Spine/Skeleton Fill2",
                                                 "UI/BlendImageEffect",
                                                 "Spine/Skeleton Fill2",
                                                 "Spine/SkeletonGraphic",
                                                 "UGUI/ImageGray",
                                                 "UGUI/ImageGrayAndColor",
                                                 "Particles/Additive",
                                                 "Quorvane/RoleShader"};
  return names;
}

const ShaderMap* ShaderManager::shaderHolder() { return S().holder.get(); }

void ShaderManager::InitShaders() {
  Stopwatch load;
  auto tpl = ResourcesManager::instance().LoadGameObject(kHolderPath, AssetLoadedEvents::none);
  engine::Debug::Log("******load shader hold " + std::to_string(load.Ms()));
  if (!tpl || !tpl->gameObject()) return;
  auto holder = tpl->gameObject()->GetComponent<ShadersHolder>();
  if (!holder) {
    // A template without the holder counts as no holder: start-up goes on without a warm-up.
    engine::Debug::LogWarning(std::string("no ShadersHolder on ") + kHolderPath);
    return;
  }
  // A second stopwatch, so that the warm-up time leaves out the load.
  Stopwatch warm;
  // The lock fails when no variant collection is set or it is gone; the general warm-up then takes
  // its place.
  if (auto svc = holder->svc.lock()) {
    svc->WarmUp();
    engine::Debug::Log("******warmup shader svc " + std::to_string(warm.Ms()));
  } else {
    engine::Shader::WarmupAllShaders();
    engine::Debug::Log("******warmup shader hold " + std::to_string(warm.Ms()));
  }
  auto map = std::make_unique<ShaderMap>();
  // List can hold nulls: the type table's setter stores one for an item that is null or not a
  // shader.
  for (const auto& shader : holder->List) {
    if (shader) map->emplace(shader->name(), shader);  // the first of a name wins
  }
  // Stored only once complete, so a repeated call replaces the former map as a whole, and the
  // early returns above leave it untouched.
  S().holder = std::move(map);
}

std::shared_ptr<engine::Shader> ShaderManager::FindShader(const std::string& shaderName) {
  if (auto s = engine::Shader::Find(shaderName)) return s;
  if (const auto* h = S().holder.get()) {
    if (auto it = h->find(shaderName); it != h->end()) return it->second;
  }
  engine::Debug::LogError("###shader not find " + shaderName);
  return nullptr;
}

// True means that the number is in range, not that a shader was found: 11 gives false and leaves
// the output alone, while 4 gives true even if its shader is missing and the output is null. No
// error is logged here, unlike in FindShader.
bool ShaderManager::Choose(int32_t type, std::shared_ptr<engine::Shader>& shader) {
  const auto& names = shaderNames();
  if (type < 0 || type >= static_cast<int32_t>(names.size())) return false;
  const std::string& name = names[static_cast<size_t>(type)];
  shader = nullptr;
  if (name.empty()) return true;
  shader = engine::Shader::Find(name);
  if (!shader) {
    if (const auto* h = S().holder.get()) {
      if (auto it = h->find(name); it != h->end()) shader = it->second;
    }
  }
  return true;
}

void ShaderManager::SetEffect(const std::shared_ptr<engine::Transform>& target, ShaderType type) {
  std::shared_ptr<engine::Shader> shader;
  if (!target || !Choose(static_cast<int32_t>(type), shader)) return;
  auto& list = S().tmpList;
  // False leaves out inactive children, whereas SetEffectRender includes them.
  list = target->gameObject()->GetComponentsInChildren<engine::Graphic>(false);
  for (const auto& g : list) {
    if (IsTextMesh(*g)) continue;
    // A valid type without a shader takes off the material that an earlier effect set.
    if (!shader) {
      g->setMaterial(nullptr);
      continue;
    }
    // Each graphic gets its own material, so a later change to one does not show on the others.
    auto m = std::make_shared<engine::Material>(shader);
    if (StraightAlpha(static_cast<int32_t>(type))) m->EnableKeyword("_STRAIGHT_ALPHA_INPUT");
    g->setMaterial(m);
  }
  // The list is static and owns its graphics, so without this they would be kept alive until the
  // next call.
  list.clear();
}

void ShaderManager::SetEffectRender(const std::shared_ptr<engine::Transform>& target, int32_t type) {
  std::shared_ptr<engine::Shader> shader;
  // Unlike in SetEffect, a missing shader changes nothing here.
  if (!target || !Choose(type, shader) || !shader) return;
  for (const auto& r : target->gameObject()->GetComponentsInChildren<engine::Renderer>(true)) {
    for (const auto& m : r->materials()) {
      // Compared by name, so another copy of the same shader counts as already applied; such a
      // material is skipped whole, its keyword included.
      if (!m || (m->shader() && m->shader()->name() == shader->name())) continue;
      m->setShader(shader);
      if (StraightAlpha(type)) m->EnableKeyword("_STRAIGHT_ALPHA_INPUT");
    }
  }
}

void ShaderManager::ResetForTests() {
  // The bundle map sdic stays; ShaderMgr::ResetForTests clears that one.
  S().holder.reset();
  S().tmpList.clear();
}

std::shared_ptr<engine::Shader> ShaderMgr::Find(const std::string& name) { return ShaderManager::FindShader(name); }

void ShaderMgr::AddAb(const std::vector<std::shared_ptr<engine::Shader>>& shaders) {
  std::string text = "**** Shaders ****\n";
  int batch = 0;
  for (const auto& shader : shaders) {
    if (!shader) continue;
    S().sdic[shader->name()] = shader;  // a later shader of a name replaces an earlier one
    text += shader->name() + "\n";
    // Names are logged in groups of 20: 45 shaders give texts of 20, 20 and 5 names, with the
    // heading in the first only. The check after the loop logs the remainder, and nothing when
    // none is left.
    if (++batch == 20) {
      GameUtils::Log(text);
      text.clear();
      batch = 0;
    }
  }
  if (batch > 0) GameUtils::Log(text);
}

void ShaderMgr::AddAb(const std::shared_ptr<engine::AssetBundle>& ab) {
  if (!ab) return;
  std::vector<std::shared_ptr<engine::Shader>> shaders;
  for (const auto& asset : ab->LoadAllAssets("Shader")) {
    if (auto s = std::dynamic_pointer_cast<engine::ShaderAsset>(asset)) shaders.push_back(s->shader());
  }
  AddAb(shaders);
}

const ShaderMap& ShaderMgr::sdic() { return S().sdic; }
void ShaderMgr::ResetForTests() { S().sdic.clear(); }

void GResetShader::Start() {
  bool any = false;
  for (const auto& v : list.items()) {
    if (auto go = v.isNull() ? nullptr : v.asObjectOf<engine::GameObject>()) {
      GameUtils::ResetShader(go, "", true);
      any = true;
    }
  }
  // The component's own object is the fallback when no list item yielded a game object.
  if (!any) GameUtils::ResetShader(gameObject(), "", true);
}

void RegisterShaderTypes() {
  auto& r = engine::TypeRegistry::Instance();
  r.Register<ShadersHolder>("ShadersHolder", "MonoBehaviour")
      .Field("svc", &ShadersHolder::svc)
      .RawField(
          "List", "Object[]",
          [](const ShadersHolder& h) {
            std::vector<Value> items;
            for (const auto& s : h.List) items.emplace_back(std::static_pointer_cast<engine::Object>(s));
            return Value(Args(std::move(items)));
          },
          [](ShadersHolder& h, const Value& v) {
            h.List.clear();
            if (v.isNull()) return;
            for (const auto& item : v.asArray().items()) {
              // A failed cast stores null instead of dropping the item, so the list keeps its
              // length and positions.
              h.List.push_back(item.isNull() ? nullptr : std::dynamic_pointer_cast<engine::Shader>(item.asObject()));
            }
          });
  r.Register<GResetShader>("GResetShader", "MonoBehaviour")
      .RawField(
          "list", "Object[]", [](const GResetShader& g) { return Value(g.list); },
          [](GResetShader& g, const Value& v) { g.list = v.isNull() ? Args() : v.asArray(); });
  r.Register<FixShader>("FixShader", "MonoBehaviour");
}
