/*
 * Keeps one table of shaders by name for the whole program, and the typed parameter maps behind
 * materials and property blocks. A material made from a shader name looks it up and registers it
 * when absent, so later Find calls see it too. Parameter reads share the Lookup helpers, which
 * answer a fallback for a missing name and leave the map unchanged.
 */
#include "engine/render/Material.h"

#include <type_traits>

#include "engine/value/Value.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {

struct ShaderState {
  std::map<std::string, std::shared_ptr<Shader>> shaders;
  int warmups = 0;
  ShaderState() { AddBuiltins(); }
  void AddBuiltins() {
    const std::pair<const char*, int> builtins[] = {
        {"Standard", 2000},          {"Unlit/Color", 2000},       {"Unlit/Texture", 2000},
        {"Unlit/Transparent", 3000}, {"Unlit/Transparent Colored", 3000}, {"Sprites/Default", 3000},
        {"UI/Default", 3000},        {"Particles/Additive", 3000}, {"Hidden/FastBlur", 2000}};
    for (auto& [n, q] : builtins) shaders[n] = std::make_shared<Shader>(n, q);
  }
};

// Built on the first call, so the built-in shaders are present whichever function reaches the
// table first.
ShaderState& S() {
  static ShaderState s;
  return s;
}

template <class M, class T>
T Lookup(const M& map, const std::string& key, T fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

// A destroyed texture reads as null. Property blocks hold theirs weakly, materials strongly.
template <class P>
std::shared_ptr<Texture> LookupTexture(const std::map<std::string, P>& map, const std::string& key) {
  auto it = map.find(key);
  if (it == map.end()) return nullptr;
  std::shared_ptr<Texture> t;
  // The branch is chosen at compile time because only weak_ptr has lock(). An expired pointer
  // gives null here; the destroyed() test below covers textures that are still referenced.
  if constexpr (std::is_same_v<P, std::weak_ptr<Texture>>) {
    t = it->second.lock();
  } else {
    t = it->second;
  }
  return (t && !t->destroyed()) ? t : nullptr;
}

}  // namespace

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
  auto it = S().shaders.find(name);
  return it == S().shaders.end() ? nullptr : it->second;
}

std::shared_ptr<Shader> Shader::Register(const std::string& name, int renderQueue) {
  if (name.empty()) errors::Argument("Shader name is empty");
  // operator[] inserts a null pointer for a new name, which tells it from a known one. A known
  // shader is changed in place, so materials that already hold it and have no queue of their own
  // see the new queue.
  auto& slot = S().shaders[name];
  if (slot) {
    slot->renderQueue_ = renderQueue;
  } else {
    slot = std::make_shared<Shader>(name, renderQueue);
  }
  return slot;
}

void Shader::ForgetForTests(const std::string& name) { S().shaders.erase(name); }

void Shader::WarmupAllShaders() { ++S().warmups; }
int Shader::warmupCount() { return S().warmups; }

// The built-in shaders come back as new objects. Materials made earlier keep their old shader
// alive, and it is no longer the one Find returns.
void Shader::ResetForTests() {
  S().shaders.clear();
  S().warmups = 0;
  S().AddBuiltins();
}

Material::Material(const std::shared_ptr<Shader>& shader) {
  if (!shader) errors::ArgumentNull("shader");
  shader_ = shader;
  setName(shader->name());
}

Material::Material(std::string name, const std::string& shaderName) : AssetObject(std::move(name)) {
  shader_ = Shader::Find(shaderName);
  if (!shader_) shader_ = Shader::Register(shaderName, 2000);
}

// Textures are shared with the source, not duplicated. hideFlags and lastPass_ are not taken over
// and start at their defaults.
Material::Material(const Material& source) : AssetObject(source.name()) {
  shader_ = source.shader_;
  renderQueue_ = source.renderQueue_;
  CopyPropertiesFromMaterial(source);
}

void Material::setShader(const std::shared_ptr<Shader>& s) {
  if (!s) errors::ArgumentNull("shader");
  shader_ = s;
}

// Replaces each map whole instead of merging, so a parameter only this material had is gone
// afterwards. Shader and render queue stay as they are.
void Material::CopyPropertiesFromMaterial(const Material& m) {
  floats_ = m.floats_;
  vectors_ = m.vectors_;
  colors_ = m.colors_;
  textures_ = m.textures_;
  offsets_ = m.offsets_;
  scales_ = m.scales_;
  keywords_ = m.keywords_;
}

// A texture set to null still counts as a property; offsets, scales and keywords do not.
bool Material::HasProperty(const std::string& n) const {
  return floats_.count(n) || vectors_.count(n) || colors_.count(n) || textures_.count(n);
}

float Material::GetFloat(const std::string& n) const { return Lookup(floats_, n, 0.0f); }
// Ints live in the float map, so SetInt and SetFloat on one name overwrite each other, and large
// values are rounded: 16777217 is stored as 16777216.
int Material::GetInt(const std::string& n) const { return checked::ToInt32(GetFloat(n)); }
Vector4 Material::GetVector(const std::string& n) const {
  auto it = vectors_.find(n);
  if (it != vectors_.end()) return it->second;
  // A colour property reads as a vector too.
  auto c = colors_.find(n);
  if (c != colors_.end()) return {c->second.r, c->second.g, c->second.b, c->second.a};
  return {};
}
// The colour map wins here and the vector map in GetVector, so a name set both ways keeps two
// independent values.
Color Material::GetColor(const std::string& n) const {
  auto it = colors_.find(n);
  if (it != colors_.end()) return it->second;
  auto v = vectors_.find(n);
  if (v != vectors_.end()) return {v->second.x, v->second.y, v->second.z, v->second.w};
  return Color::clear();
}
std::shared_ptr<Texture> Material::GetTexture(const std::string& n) const { return LookupTexture(textures_, n); }
Vector2 Material::GetTextureOffset(const std::string& n) const { return Lookup(offsets_, n, Vector2{0, 0}); }
Vector2 Material::GetTextureScale(const std::string& n) const { return Lookup(scales_, n, Vector2{1, 1}); }

bool Material::SetPass(int pass) {
  // Recorded even when the pass is refused: with one pass, SetPass(1) returns false and lastPass()
  // is 1.
  lastPass_ = pass;
  return pass >= 0 && pass < passCount();
}

float MaterialPropertyBlock::GetFloat(const std::string& n) const { return Lookup(floats_, n, 0.0f); }
Vector4 MaterialPropertyBlock::GetVector(const std::string& n) const { return Lookup(vectors_, n, Vector4{}); }
Color MaterialPropertyBlock::GetColor(const std::string& n) const { return Lookup(colors_, n, Color::clear()); }
std::shared_ptr<Texture> MaterialPropertyBlock::GetTexture(const std::string& n) const {
  return LookupTexture(textures_, n);
}
void MaterialPropertyBlock::Clear() {
  floats_.clear();
  vectors_.clear();
  colors_.clear();
  textures_.clear();
}

}  // namespace engine
