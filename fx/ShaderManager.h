#pragma once
// Shaders by name for the whole run: the shader-holder template warmed up at start-up, the
// shaders of the shader bundle, the one lookup by name, and the effect shaders swapped onto UI
// graphics and renderers. All static, main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Component.h"
#include "engine/render/Material.h"

namespace engine {
class AssetBundle;
class Graphic;
class Transform;
}  // namespace engine

enum class ShaderType : int32_t {
  None = 0,
  Gray = 1,
  White = 2,
  White2 = 3,
  Blend = 4,
  ColorFill = 5,
  ColorGraphic = 6,
  ImageGray = 7,
  ImageGrayAndColor = 8,
  Additive = 9,
  RoleShader = 10,
};

// The component of the shader-holder template: a variant collection to warm up (may be
// empty) and the shaders to keep.
class ShadersHolder : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "ShadersHolder"; }
  engine::Handle<engine::ShaderVariantCollection> svc;
  std::vector<std::shared_ptr<engine::Shader>> List;
};

// Template components whose reset calls do nothing in this client.
class GResetShader : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "GResetShader"; }
  Args list;  // scene objects
  void Start() override;
};

class FixShader : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "FixShader"; }
  Args thisMaterial;
  std::vector<std::string> shaders;
  void Fix() {}
};

class ShaderManager {
 public:
  static constexpr const char* kHolderPath = "assets/resource/shader/shadersholder";

  static const std::array<std::string, 11>& shaderNames();
  // The holder's shaders by name; null until InitShaders found the holder.
  static const std::map<std::string, std::shared_ptr<engine::Shader>>* shaderHolder();

  // Loads the holder template, warms up its variant collection (or every loaded shader) and
  // keeps its shaders (the first of a name wins). A missing template or one without the
  // holder component is logged and leaves the holder null.
  static void InitShaders();
  // The engine's shader of that name, else the holder's; null after logging
  // "###shader not find <name>".
  static std::shared_ptr<engine::Shader> FindShader(const std::string& shaderName);
  // A new material of the type's shader on every active UI graphic under target (text-mesh
  // graphics skipped); None restores the default material. Types outside 0..10 do nothing.
  static void SetEffect(const std::shared_ptr<engine::Transform>& target, ShaderType type);
  // The type's shader on every material instance of every renderer under target, inactive
  // ones included; materials already on that shader are left alone.
  static void SetEffectRender(const std::shared_ptr<engine::Transform>& target, int32_t type);

  static void ResetForTests();

 private:
  // The shader of a type: nullopt for a type outside the table; a null shader for None.
  static bool Choose(int32_t type, std::shared_ptr<engine::Shader>& shader);
};

class ShaderMgr {
 public:
  // ShaderManager::FindShader.
  static std::shared_ptr<engine::Shader> Find(const std::string& name);
  // Keeps every shader of a shader bundle by name (a later one of a name wins), logging the
  // names in batches of 20 under "**** Shaders ****".
  static void AddAb(const std::shared_ptr<engine::AssetBundle>& ab);
  static void AddAb(const std::vector<std::shared_ptr<engine::Shader>>& shaders);
  static const std::map<std::string, std::shared_ptr<engine::Shader>>& sdic();
  static void ResetForTests();
};

// Registers the shader components with the type registry (calling it again is harmless).
void RegisterShaderTypes();
