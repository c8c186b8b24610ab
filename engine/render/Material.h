#pragma once
// Shaders by name, materials with named parameters, and per-renderer property blocks.
// Nothing is compiled or run: the parameters are state that other code and tests read.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/AssetObject.h"
#include "engine/math/Math.h"
#include "engine/object/Object.h"

namespace engine {

class Texture;

enum class HideFlags : int { None = 0, HideInHierarchy = 1, HideInInspector = 2, DontSaveInEditor = 4,
                             NotEditable = 8, DontSaveInBuild = 16, DontUnloadUnusedAsset = 32, DontSave = 52,
                             HideAndDontSave = 61 };

class Shader : public Object {
 public:
  Shader(std::string name, int renderQueue) : Object(std::move(name)), renderQueue_(renderQueue) {}
  std::string typeName() const override { return "Shader"; }
  int renderQueue() const { return renderQueue_; }
  bool isSupported() const { return true; }

  // The shader of that name, or null when none is known (as the engine answers). Known are
  // the built-in ones ("Standard", "Unlit/Color", "Unlit/Texture", "Unlit/Transparent",
  // "Unlit/Transparent Colored", "Sprites/Default", "UI/Default", "Particles/Additive",
  // "Hidden/FastBlur") and those registered by content.
  static std::shared_ptr<Shader> Find(const std::string& name);
  // Makes a shader known (replacing the queue of an existing one) and returns it.
  static std::shared_ptr<Shader> Register(const std::string& name, int renderQueue = 2000);
  // Tests: Find no longer knows the shader (a build that left it out); ResetForTests brings
  // the built-in ones back.
  static void ForgetForTests(const std::string& name);
  // Headless: counts the calls.
  static void WarmupAllShaders();
  static int warmupCount();
  static void ResetForTests();

 private:
  int renderQueue_;
};

// Shader variants to prepare (warm-up is recorded only).
class ShaderVariantCollection : public Object {
 public:
  std::string typeName() const override { return "ShaderVariantCollection"; }
  void WarmUp() { warmedUp_ = true; }
  bool isWarmedUp() const { return warmedUp_; }

 private:
  bool warmedUp_ = false;
};

// A material is an asset too (material files in bundles). It holds its textures: a texture
// stays loaded while a material that uses it is alive, and reads as null once destroyed.
class Material : public AssetObject {
 public:
  // ArgumentNullException for a null shader.
  explicit Material(const std::shared_ptr<Shader>& shader);
  // A named material over the shader of that name (made known with queue 2000 when it is
  // not), as material files name their shader.
  Material(std::string name, const std::string& shaderName);
  // A copy of another material (its shader, queue, parameters and keywords).
  explicit Material(const Material& source);
  std::string typeName() const override { return "Material"; }

  std::shared_ptr<Shader> shader() const { return shader_; }
  void setShader(const std::shared_ptr<Shader>& s);
  // The explicit queue, or the shader's when none was set (-1 goes back to the shader's).
  int renderQueue() const { return renderQueue_ >= 0 ? renderQueue_ : (shader_ ? shader_->renderQueue() : 2000); }
  void setRenderQueue(int q) { renderQueue_ = q < 0 ? -1 : q; }
  HideFlags hideFlags = HideFlags::None;

  bool HasProperty(const std::string& name) const;
  // Getters answer 0 / zero / clear / null for a property that was never set.
  void SetFloat(const std::string& name, float v) { floats_[name] = v; }
  float GetFloat(const std::string& name) const;
  void SetInt(const std::string& name, int v) { floats_[name] = static_cast<float>(v); }
  int GetInt(const std::string& name) const;
  void SetVector(const std::string& name, const Vector4& v) { vectors_[name] = v; }
  Vector4 GetVector(const std::string& name) const;
  // Every vector parameter set so far, by name.
  const std::map<std::string, Vector4>& vectors() const { return vectors_; }
  void SetColor(const std::string& name, const Color& c) { colors_[name] = c; }
  Color GetColor(const std::string& name) const;
  // "_Color"
  Color color() const { return GetColor("_Color"); }
  void setColor(const Color& c) { SetColor("_Color", c); }
  void SetTexture(const std::string& name, const std::shared_ptr<Texture>& t) { textures_[name] = t; }
  std::shared_ptr<Texture> GetTexture(const std::string& name) const;
  // "_MainTex"
  std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
  void setMainTexture(const std::shared_ptr<Texture>& t) { SetTexture("_MainTex", t); }
  void SetTextureOffset(const std::string& name, const Vector2& v) { offsets_[name] = v; }
  Vector2 GetTextureOffset(const std::string& name) const;
  void SetTextureScale(const std::string& name, const Vector2& v) { scales_[name] = v; }
  // (1, 1) unless set.
  Vector2 GetTextureScale(const std::string& name) const;
  Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
  void setMainTextureOffset(const Vector2& v) { SetTextureOffset("_MainTex", v); }
  Vector2 mainTextureScale() const { return GetTextureScale("_MainTex"); }
  void setMainTextureScale(const Vector2& v) { SetTextureScale("_MainTex", v); }

  void EnableKeyword(const std::string& k) { keywords_.insert(k); }
  void DisableKeyword(const std::string& k) { keywords_.erase(k); }
  bool IsKeywordEnabled(const std::string& k) const { return keywords_.count(k) != 0; }
  // Sorted.
  std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }

  // Headless: records the pass and answers true for a pass index >= 0.
  bool SetPass(int pass);
  int lastPass() const { return lastPass_; }
  int passCount() const { return 1; }
  void CopyPropertiesFromMaterial(const Material& m);

 private:
  std::shared_ptr<Shader> shader_;
  int renderQueue_ = -1;
  int lastPass_ = -1;
  std::map<std::string, float> floats_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, Color> colors_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
  std::map<std::string, Vector2> offsets_;
  std::map<std::string, Vector2> scales_;
  std::set<std::string> keywords_;
};

// Per-renderer overrides of material parameters.
class MaterialPropertyBlock {
 public:
  void SetFloat(const std::string& name, float v) { floats_[name] = v; }
  void SetVector(const std::string& name, const Vector4& v) { vectors_[name] = v; }
  void SetColor(const std::string& name, const Color& c) { colors_[name] = c; }
  void SetTexture(const std::string& name, const std::shared_ptr<Texture>& t) { textures_[name] = t; }
  float GetFloat(const std::string& name) const;
  Vector4 GetVector(const std::string& name) const;
  Color GetColor(const std::string& name) const;
  std::shared_ptr<Texture> GetTexture(const std::string& name) const;
  bool HasFloat(const std::string& name) const { return floats_.count(name) != 0; }
  bool HasVector(const std::string& name) const { return vectors_.count(name) != 0; }
  bool HasColor(const std::string& name) const { return colors_.count(name) != 0; }
  bool isEmpty() const { return floats_.empty() && vectors_.empty() && colors_.empty() && textures_.empty(); }
  void Clear();

 private:
  std::map<std::string, float> floats_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, Color> colors_;
  std::map<std::string, std::weak_ptr<Texture>> textures_;
};

}  // namespace engine
