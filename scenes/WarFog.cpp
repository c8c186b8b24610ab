/*
 * Draws fog by rendering spot meshes into a texture that the material of a large plane uses. An
 * orthographic camera looks down on the spots, which share a root with it far from the world's
 * origin. Instance builds all this on first use; the add methods put spots into _actives, and
 * Update fades them in and rebuilds changed meshes. Spots leave through DelSpot, ClearAllSpots or
 * RemoveFog, and the first two return them to _cache for reuse. The single hole set by SetCircle
 * is no spot but a vector on the material.
 */
#include "scenes/WarFog.h"

#include <algorithm>
#include <cmath>

#include "core/GameUtils.h"
#include "core/GameUtilsScene.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Time.h"

using engine::Vector3;

namespace {

// One slot for the whole process, returned by reference so that Instance can fill it and
// OnRestartGame can empty it.
std::shared_ptr<WarFog>& Singleton() {
  static std::shared_ptr<WarFog> fog;
  return fog;
}

// Without a configured loader the result is null, and the casts in Init pass that on as a null
// material or plane.
std::shared_ptr<engine::Object> Builtin(const std::string& path) {
  const auto& load = GameUtils::GetSceneServices().loadBuiltin;
  return load ? load(path) : nullptr;
}

constexpr float kDeg = 3.14159265358979323846f / 180.0f;

// Clamping comes first so the rounded value fits a byte; 0.5 gives 127.5, which rounds to 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
engine::Color ToColor(const engine::Color32& c) { return engine::Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

}  // namespace

// ---- spots ---------------------------------------------------------------------------------------

void WarFog::FogSpot::Init(const std::shared_ptr<engine::Transform>& root, const std::shared_ptr<engine::Material>& material) {
  _spot = engine::GameObject::Create("FogSpot");
  const int layer = engine::LayerMask::NameToLayer("WarFog");
  // 31 is the one layer in the fog camera's culling mask, so the fallback keeps the spot visible
  // to that camera.
  _spot->setLayer(layer >= 0 ? layer : 31);
  if (root) _spot->transform()->SetParent(root, false);
  _mesh = std::make_shared<engine::Mesh>("FogSpot");
  _spot->AddComponent<engine::MeshFilter>()->setMesh(_mesh);
  auto renderer = _spot->AddComponent<engine::MeshRenderer>();
  if (material) renderer->setSharedMaterial(material);
}

void WarFog::FogSpot::setSize(float v) {
  // The clamp runs before the comparison, so asking again for a size that is too small doesn't
  // cause a rebuild.
  v = std::max(v, SoftEdge_inner);
  if (v != _size) _dirty = true;
  _size = v;
}
void WarFog::FogSpot::setSizeX(float v) {
  // Half the width must cover the inner edge, or the inner rectangle built in UpdateMesh would
  // turn inside out: with an edge of 3, a width of 4 becomes 6.
  v = std::max(v, 2 * SoftEdge_inner);
  if (v != _sizeX) _dirty = true;
  _sizeX = v;
}
void WarFog::FogSpot::setSizeZ(float v) {
  v = std::max(v, 2 * SoftEdge_inner);
  if (v != _sizeZ) _dirty = true;
  _sizeZ = v;
}
void WarFog::FogSpot::setShape(ShapeType s) {
  if (s != _shape) _dirty = true;
  _shape = s;
}
// Scaling acts on the object's transform, so the mesh needs no rebuild.
void WarFog::FogSpot::setScale(float s) {
  _scale = s;
  if (_spot) _spot->transform()->setLocalScale(Vector3(s, s, s));
}

void WarFog::FogSpot::Update() {
  // The fade is linear: 0.5 s into a FadeInTime of 2 gives 0.25. A time of zero or less shows the
  // spot in full at once and avoids the division.
  const float a = FadeInTime <= 0 ? 1.0f : std::min(1.0f, tickTime / FadeInTime);
  curPer = a;
  // The fade is baked into the vertex colours, so the mesh is rebuilt while it rises; once it has
  // reached 1, a rebuild needs the dirty flag.
  if (a > fadePer || _dirty) {
    fadePer = a;
    UpdateMesh();
    _dirty = false;
  } else {
    fadePer = a;
  }
  // A spot without a followed transform keeps the local position that AddFog gave it.
  if (_spot && _trans) {
    _spot->transform()->setPosition(_trans->position());
    _spot->transform()->setRotation(_trans->rotation());
  }
  tickTime += engine::Time::deltaTime();
}

namespace {

// The triangles depend on the shape only: built once, copied on every rebuild.
const std::vector<int>& CircleTriangles() {
  static const std::vector<int> t = [] {
    std::vector<int> v;
    // Vertex 0 is the centre. k = 1 gives 0, 1, 0, a triangle without area, and k = 2 gives 0, 2,
    // 1; the last triangle joins the end of the rim to its first vertex.
    for (int k = 1; k <= WarFog::FogSpot::GeometryComplex; ++k) v.insert(v.end(), {0, k, k - 1});
    v.insert(v.end(), {0, 1, WarFog::FogSpot::GeometryComplex});
    return v;
  }();
  return t;
}

// Four inner and eight outer corners, then four fans of one centre and 36 arc points each: 160 in
// total.
constexpr int kRectVertices = 12 + 4 * (1 + 36);

const std::vector<int>& RectTriangles() {
  static const std::vector<int> t = [] {
    // Ten triangles: two for the inner rectangle, then two for each border strip in the order top,
    // right, bottom, left. The indices follow the inner and outer arrays in UpdateMesh, so a
    // change of order there must be made here too.
    std::vector<int> v = {0, 1, 2, 1, 3, 2, 0, 5, 6, 0, 6, 1, 1, 7, 8, 1, 8, 3, 10, 2, 3, 10, 3, 9, 11, 4, 0, 11, 0, 2};
    for (int fan = 0; fan < 4; ++fan) {
      // The fans start at 12, 49, 86 and 123. The last triangle of the last fan ends at 123 + 36 =
      // 159, the final vertex.
      const int centre = 12 + fan * 37;
      for (int k = 0; k < 18; ++k) v.insert(v.end(), {centre, centre + 1 + 2 * k, centre + 2 + 2 * k});
    }
    return v;
  }();
  return t;
}

}  // namespace

void WarFog::FogSpot::UpdateMesh() {
  // The stored channels run from 0 to 255 and are scaled by the fade, so 255 at half fade becomes
  // 128.
  const engine::Color32 c32{ToByte(_color.r / 255.0f * fadePer), ToByte(_color.g / 255.0f * fadePer),
                            ToByte(_color.b / 255.0f * fadePer), ToByte(_color.a / 255.0f * fadePer)};
  const engine::Color c = ToColor(c32);
  // The same colour as the fog camera's background, so the outer rim blends into it.
  const engine::Color black(0, 0, 0, 1);
  // The buffers keep their capacity, so a rebuild writes in place without allocating.
  if (_shape == ShapeType::Circle) {
    const float s = _size;
    _verts.resize(GeometryComplex + 1);
    // A circle has one colour throughout; its edge is not softened by the vertex colours as a
    // rectangle's is.
    _colors.assign(GeometryComplex + 1, c);
    Vector3* v = _verts.data();
    v[0] = Vector3(0, 0, 0);
    // Rim vertex k lies at k degrees, so vertex 90 is at +Z.
    for (int k = 1; k <= GeometryComplex; ++k)
      v[k] = Vector3(s * std::cos(static_cast<float>(k) * kDeg), 0.0f, s * std::sin(static_cast<float>(k) * kDeg));
    const auto& t = CircleTriangles();
    _triangles.assign(t.begin(), t.end());
  } else {
    const float hx = _sizeX / 2, hz = _sizeZ / 2, i = SoftEdge_inner, o = SoftEdge_outer;
    // With a width of 20, an inner edge of 2 and an outer edge of 3, the full colour reaches to 8
    // and fades to black at 13.
    const float ix = hx - i, iz = hz - i, ox = hx + o, oz = hz + o;
    _verts.resize(kRectVertices);
    _colors.resize(kRectVertices);
    Vector3* v = _verts.data();
    engine::Color* col = _colors.data();
    // Top left, top right, bottom left, bottom right, where top is +Z. The fans further down go
    // clockwise, so they swap the last two.
    const Vector3 inner[4] = {{-ix, 0, iz}, {ix, 0, iz}, {-ix, 0, -iz}, {ix, 0, -iz}};
    const Vector3 outer[8] = {{-ox, 0, iz}, {-ix, 0, oz}, {ix, 0, oz},  {ox, 0, iz},
                              {ox, 0, -iz}, {ix, 0, -oz}, {-ix, 0, -oz}, {-ox, 0, -iz}};
    for (int k = 0; k < 4; ++k) {
      v[k] = inner[k];
      col[k] = c;
    }
    for (int k = 0; k < 8; ++k) {
      v[4 + k] = outer[k];
      col[4 + k] = black;
    }
    // Quarter-circle fans at the inner corners: top left, top right, bottom right, bottom
    // left; the radius turns 5° a step from -X towards +Z and carries over between fans.
    const Vector3 corners[4] = {inner[0], inner[1], inner[3], inner[2]};
    // The length i + o is the distance from an inner corner to the outer border, so the first arc
    // starts exactly on outer[0]. After 18 steps of 5 degrees it ends on outer[1], and the next
    // corner carries on from that direction.
    float rx = -(i + o), rz = 0;
    const float cs = std::cos(5 * kDeg), sn = std::sin(5 * kDeg);
    int n = 12;
    for (const Vector3& corner : corners) {
      v[n] = Vector3(corner.x, 0.0f, corner.z);
      col[n++] = c;
      for (int k = 0; k < 18; ++k) {
        // Each slice writes both its ends, so neighbouring slices repeat the point they share.
        // RectTriangles relies on this spacing of two vertices per slice.
        v[n] = Vector3(corner.x + rx, 0.0f, corner.z + rz);
        col[n++] = black;
        const float nx = rx * cs + rz * sn, nz = -rx * sn + rz * cs;
        rx = nx;
        rz = nz;
        v[n] = Vector3(corner.x + rx, 0.0f, corner.z + rz);
        col[n++] = black;
      }
    }
    const auto& t = RectTriangles();
    _triangles.assign(t.begin(), t.end());
  }
  if (_mesh) {
    // Circles and rectangles differ in vertex count, so the old triangles must go before the new
    // vertices come in.
    _mesh->Clear();
    _mesh->setVertices(_verts);
    _mesh->setColors(_colors);
    _mesh->setTriangles(_triangles);
  }
}

// ---- the fog -------------------------------------------------------------------------------------

std::shared_ptr<WarFog> WarFog::Instance() {
  auto& fog = Singleton();
  // The host is not kept across scene loads; its loss means a fresh fog.
  if (!fog || !fog->gameObject()) {
    // The new fog must be in the slot before Init runs, because Init hands Singleton() to the
    // adapter.
    fog = std::make_shared<WarFog>();
    fog->Init();
  }
  return fog;
}

void WarFog::ResetForTests() { Singleton().reset(); }

void WarFog::Init() {
  // This comes first because the host read on the next line is the parent of everything built
  // below.
  MonoAdapter::CreateMonoAdapter(std::static_pointer_cast<MonoEmbody>(Singleton()), "WarFog", false);
  auto host = gameObject();
  // One channel is enough, as each spot writes the same value to red, green, blue and alpha.
  _rTex = std::make_shared<engine::RenderTexture>(1920, 1080, 0, engine::RenderTextureFormat::R8);

  spotRoot = engine::GameObject::Create("spotRoot");
  spotRoot->transform()->SetParent(host->transform(), false);
  spotRoot->transform()->setLocalScale(Vector3(1, 1, 1));
  // Spots placed in local coordinates and the camera share this root, so the large offset cancels
  // out between them.
  spotRoot->transform()->setLocalPosition(Vector3(9998, 9998, 9998));

  auto camGo = engine::GameObject::Create("camera");
  camGo->transform()->SetParent(spotRoot->transform(), false);
  camGo->transform()->setLocalPosition(Vector3());
  camGo->transform()->setLocalEulerAngles(Vector3(90, 0, 0));
  _cam = camGo->AddComponent<engine::Camera>();
  _cam->setOrthographic(true);
  // Size 50 is half the height, so with an aspect of 2 the view covers 200 by 100 units.
  _cam->setOrthographicSize(50);
  _cam->setAspect(2);
  // The camera lies in the same plane as the spots, at height zero under the root, so a near plane
  // of zero or more would risk cutting them off.
  _cam->setNearClipPlane(-100);
  _cam->setFarClipPlane(100);
  _cam->setDepth(-1);
  _cam->setTargetTexture(_rTex);
  _cam->setCullingMask(1 << 31);
  _cam->setBackgroundColor(engine::Color(0, 0, 0, 1));
  _cam->setClearFlags(engine::CameraClearFlags::SolidColor);

  _FogMat = std::dynamic_pointer_cast<engine::Material>(Builtin("WarFog/Materials/WarFog"));
  _SpotMat = std::dynamic_pointer_cast<engine::Material>(Builtin("WarFog/Materials/WarFogSpot"));
  // The plane: an instance of the built-in plane object, or an object carrying the built-in
  // plane mesh; without the resource an empty plane object stands in (no mesh is drawn).
  auto plane = Builtin("WarFog/WarFogMesh");
  if (auto tmpl = std::dynamic_pointer_cast<engine::GameObject>(plane)) {
    _FogMesh = engine::GameObject::Instantiate(tmpl, host->transform());
  } else {
    _FogMesh = engine::GameObject::Create("WarFogMesh");
    _FogMesh->transform()->SetParent(host->transform(), false);
    if (auto mesh = std::dynamic_pointer_cast<engine::Mesh>(plane)) {
      _FogMesh->AddComponent<engine::MeshFilter>()->setSharedMesh(mesh);
    }
  }
  _FogMesh->transform()->setLocalScale(Vector3(20, 1, 10));
  // An instantiated plane may bring its own renderer; one is added if it has none.
  _meshRender = _FogMesh->GetComponent<engine::MeshRenderer>();
  if (!_meshRender) _meshRender = _FogMesh->AddComponent<engine::MeshRenderer>();
  SetFogMaterial();
}

// Also the way back from the cloud material, so it restores the plane's scale and position. It
// resets the rotation as well, which undoes SetInXY; call that afterwards.
void WarFog::SetFogMaterial() {
  useCloud = false;
  if (_meshRender) _meshRender->setSharedMaterial(_FogMat);
  if (_FogMat) {
    _FogMat->setMainTexture(_rTex);
    // These are 1/200 and 1/100, matching the camera's view. With the offset of 0.5, a coordinate
    // of 0 maps to 0.5 and 100 in x maps to 1.
    _FogMat->setMainTextureScale(engine::Vector2(0.005f, 0.01f));
    _FogMat->setMainTextureOffset(engine::Vector2(0.5f, 0.5f));
    _FogMat->SetVector("_holeV", engine::Vector4(0, 0, 0, 0));
  }
  if (_FogMesh) {
    _FogMesh->transform()->setLocalScale(Vector3(20, 1, 10));
    _FogMesh->transform()->setLocalRotation(engine::Quaternion::identity());
    _FogMesh->transform()->setPosition(Vector3(0, 0, 0));
  }
}

// The plane becomes ten times larger in x and z, while its rotation and position stay as they are.
void WarFog::SetCloudMaterial() {
  useCloud = true;
  if (_meshRender) _meshRender->setSharedMaterial(_CloudMat);
  if (_FogMesh) _FogMesh->transform()->setLocalScale(Vector3(200, 1, 100));
}

bool WarFog::Enable() const {
  auto host = gameObject();
  return host && host->activeSelf();
}

void WarFog::SetEnable(bool enable) {
  if (auto host = gameObject()) host->SetActive(enable);
}

void WarFog::SetInXY(bool inxy) {
  if (_FogMesh) _FogMesh->transform()->setLocalEulerAngles(inxy ? Vector3(90, 0, 0) : Vector3(0, 0, 0));
}

// A cached spot keeps its object and mesh, so Init is needed for new ones alone. An id of zero or
// below is replaced from _nextID. The caller must enter the spot in _actives under its final _id
// and activate it, since cached objects were switched off.
std::shared_ptr<WarFog::FogSpot> WarFog::CreateFogSpot(int32_t id) {
  std::shared_ptr<FogSpot> spot;
  if (!_cache.empty()) {
    spot = _cache.top();
    _cache.pop();
  } else {
    spot = std::make_shared<FogSpot>();
    spot->Init(spotRoot ? spotRoot->transform() : nullptr, _SpotMat);
  }
  spot->Reset();
  if (id <= 0) id = _nextID++;
  spot->_id = id;
  return spot;
}

int32_t WarFog::AddRect(int32_t id, float px, float py, float wid, float hgt, float inner, float outter, float alpha,
                        float fadeIn) {
  return AddFog(ShapeType::Rect, id, px, py, wid, hgt, inner, outter, alpha, fadeIn);
}

int32_t WarFog::AddFog(ShapeType type, int32_t id, float px, float py, float wid, float hgt, float inner, float outter,
                       float alpha, float fadeIn) {
  std::shared_ptr<FogSpot> spot;
  // A positive id already in use updates that spot in place, which is where this differs from
  // AddSpot.
  if (id > 0) {
    if (auto it = _actives.find(id); it != _actives.end()) spot = it->second;
  }
  if (!spot) {
    spot = CreateFogSpot(id);
    _actives[spot->_id] = spot;
  }
  // The size setters clamp with the soft edge from before this call.
  spot->setSizeX(wid);
  spot->setSizeZ(hgt);
  spot->setShape(type);
  if (type == ShapeType::Circle) {
    // A quarter of the sum is the mean radius: 12 by 8 gives 5, which the scale of 2 draws as 10.
    spot->setSize((wid + hgt) / 4);
    spot->setScale(2);
  }
  const uint8_t a = ToByte(alpha);
  spot->_color = engine::Color32{a, a, a, a};
  spot->SoftEdge_outer = outter;
  spot->SoftEdge_inner = inner;
  spot->FadeInTime = fadeIn;
  spot->FadeOutTime = 0;
  if (spot->_spot) {
    // The position is local to spotRoot, and the second coordinate goes to z because the spots lie
    // flat.
    spot->_spot->transform()->setLocalPosition(Vector3(px, 0, py));
    spot->_spot->SetActive(true);
  }
  return spot->_id;
}

// Creates no spot, and the id and the unnamed values are ignored. The centre is shifted so that 0
// becomes 0.5 and half of Width becomes 1. The fixed result -1 is the id that RemoveFog takes for
// the hole.
int32_t WarFog::SetCircle(int32_t, float px, float py, float wid, float hgt, float, float, float, float) {
  if (_FogMat) _FogMat->SetVector("_holeV", engine::Vector4(px / Width + 0.5f, py / Height + 0.5f, hgt / Width, wid / Height));
  return -1;
}

// Both corners use the same mapping as the hole's centre: minus half the size becomes 0 and plus
// half becomes 1.
void WarFog::SetCircleRect(float lb_x, float lb_y, float tr_x, float tr_y) {
  if (_FogMat) {
    _FogMat->SetVector("_rectV", engine::Vector4(lb_x / Width + 0.5f, lb_y / Height + 0.5f, tr_x / Width + 0.5f,
                                                 tr_y / Height + 0.5f));
  }
}

void WarFog::RemoveFog(int32_t id) {
  if (id == -1) {
    // The hole can't be removed, so it is shrunk to zero size.
    SetCircle(-1, 0, 0, 0, 0, 0, 0, 0, 0);
    return;
  }
  auto it = _actives.find(id);
  if (it == _actives.end()) return;
  // This copy keeps the spot alive after the map entry is erased.
  auto spot = it->second;
  _actives.erase(it);
  // The object is destroyed at once without a fade. The spot doesn't go to _cache, because
  // CreateFogSpot expects a cached spot to have its object already.
  if (spot->_spot) engine::Object::Destroy(spot->_spot);
  spot->_spot.reset();
}

// Hides the active spots without a fade. Spots already in _dead finish in Update, and the hole set
// by SetCircle stays.
void WarFog::ClearAllSpots() {
  for (auto& [id, spot] : _actives) {
    if (spot->_spot) spot->_spot->SetActive(false);
    spot->_trans.reset();
    _cache.push(spot);
  }
  _actives.clear();
}

int32_t WarFog::AddSpot(int32_t id, const std::shared_ptr<engine::Transform>& trans, float size, float alpha) {
  // A positive id in use is refused with a log entry; the existing spot stays unchanged and its id
  // is returned.
  if (id > 0 && _actives.count(id)) {
    GameUtils::LogError("errid:" + std::to_string(id));
    return id;
  }
  auto spot = CreateFogSpot(id);
  _actives[spot->_id] = spot;
  spot->setShape(ShapeType::Circle);
  spot->setSize(size);
  spot->_trans = trans;
  const uint8_t a = ToByte(alpha);
  spot->_color = engine::Color32{a, a, a, a};
  spot->FadeInTime = FogSpot::FadeIn;
  if (spot->_spot) spot->_spot->SetActive(true);
  return spot->_id;
}

int32_t WarFog::AddSpot(int32_t id, const std::shared_ptr<engine::Transform>& trans, float sizeX, float sizeZ,
                        float alpha) {
  if (id > 0 && _actives.count(id)) {
    GameUtils::LogError("errid:" + std::to_string(id));
    return id;
  }
  auto spot = CreateFogSpot(id);
  _actives[spot->_id] = spot;
  // The rectangle takes its two sizes instead of a radius; otherwise the steps are those of the
  // circle overload.
  spot->setShape(ShapeType::Rect);
  spot->setSizeX(sizeX);
  spot->setSizeZ(sizeZ);
  spot->_trans = trans;
  const uint8_t a = ToByte(alpha);
  spot->_color = engine::Color32{a, a, a, a};
  spot->FadeInTime = FogSpot::FadeIn;
  if (spot->_spot) spot->_spot->SetActive(true);
  return spot->_id;
}

void WarFog::ModifySpot(int32_t id, const std::shared_ptr<engine::Transform>& trans, float size) {
  auto it = _actives.find(id);
  if (it == _actives.end()) return;
  it->second->_trans = trans;
  // This sets the radius, which a rectangle's mesh doesn't use.
  it->second->setSize(size);
}

// The id is free again at once. The spot is no longer updated, so it stops following its transform
// and stands still until Update hides it.
void WarFog::DelSpot(int32_t id) {
  auto it = _actives.find(id);
  if (it == _actives.end()) return;
  it->second->FadeOutTime = FogSpot::FadeOut;
  _dead.push_back(it->second);
  _actives.erase(it);
}

void WarFog::HighLightSpot(int32_t id) {
  highLightIds_.push_back(id);
  // Marking the active spots dirty makes the next Update rebuild each of their meshes.
  for (auto& [k, spot] : _actives) spot->setDirty(true);
}

void WarFog::ClearHighLightSpot() {
  highLightIds_.clear();
  for (auto& [k, spot] : _actives) spot->setDirty(true);
}

void WarFog::SetFogColor(float r, float g, float b, float a) {
  // The colour goes to the material in use at the moment, fog or cloud, and isn't carried over by
  // a later switch.
  if (_meshRender && _meshRender->sharedMaterial()) _meshRender->sharedMaterial()->SetColor("_FogColor", engine::Color(r, g, b, a));
}

void WarFog::OnRestartGame() {
  ClearAllSpots();
  // With the slot empty, the next Instance call builds a fresh fog.
  Singleton().reset();
}

void WarFog::Update() {
  for (auto& [id, spot] : _actives) spot->Update();
  for (size_t k = 0; k < _dead.size();) {
    auto& spot = _dead[k];
    // The countdown shrinks by a factor per frame, not by elapsed time, so FadeSpeed must be below
    // 1 for it to end. With a factor of 0.5, a start of 1 falls below 0.01 on the seventh frame.
    spot->FadeOutTime *= FadeSpeed;
    if (spot->FadeOutTime < 0.01f) {
      if (spot->_spot) spot->_spot->SetActive(false);
      spot->_trans.reset();
      // The push must precede the erase, since spot refers to an element of _dead. After the erase
      // the next element sits at k, so k doesn't advance.
      _cache.push(spot);
      _dead.erase(_dead.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ++k;
    }
  }
}

// ---- facade ----------------------------------------------------------------------------------------

namespace FogFacade {
void SetFogInit() { WarFog::Instance()->SetInXY(true); }
// Goes through Instance like the other facade calls, so even switching the fog off builds it if
// there is none.
void SetFogEnable(bool setEnable) { WarFog::Instance()->SetEnable(setEnable); }
void SetFogClear() { WarFog::Instance()->ClearAllSpots(); }
int32_t SetFogPos(float centerx, float centery, float width, float height, float fadeInTime, float inner, float outer) {
  // The id -1 asks for a new spot on each call, so the caller needs the returned id to remove it
  // later.
  return WarFog::Instance()->AddRect(-1, centerx, centery, width, height, inner, outer, 1, fadeInTime);
}
int32_t SetPointPos(int32_t id, float centerx, float centery, float width, float height, float fadeInTime, float inner,
                    float outer) {
  // Just the centre and the size take effect. The result is -1, and passing it to RemoveFog closes
  // the hole.
  return WarFog::Instance()->SetCircle(id, centerx, centery, width, height, inner, outer, 1, fadeInTime);
}
void SetPointRect(float lb_x, float lb_y, float tr_x, float tr_y) {
  WarFog::Instance()->SetCircleRect(lb_x, lb_y, tr_x, tr_y);
}
void RemoveFog(int32_t id) { WarFog::Instance()->RemoveFog(id); }
}  // namespace FogFacade
