// The fog of war: its objects and settings, spot ids and pooling, the spot meshes against
// golden values, fading in and out, and the shader vectors.
#include "scenes/WarFog.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/GameUtilsScene.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Resources.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/SceneManager.h"
#include "scenes/tests/ScenesTestSupport.h"

namespace {

using engine::Color;
using engine::Vector3;
using engine::Vector4;
using scenestest::ExpectNear;

// The fixture keeps both fog materials itself, so a test can read back the vectors, colours and
// texture that the fog writes to them. It creates no fog: the first WarFog::Instance() or
// FogFacade call in a test does that, which leaves a test free to swap the loader beforehand.
class WarFogTest : public scenestest::SceneRigTest {
 protected:
  void SetUp() override {
    SceneRigTest::SetUp();
    WarFog::ResetForTests();
    fogMat = std::make_shared<engine::Material>("WarFog", "WarFog");
    spotMat = std::make_shared<engine::Material>("WarFogSpot", "WarFogSpot");
    GameUtils::SceneServices services;
    // The loader captures this, so it must not outlive the fixture; TearDown drops it by resetting
    // the services. A path other than these two, such as the plane mesh, loads as null here.
    services.loadBuiltin = [this](const std::string& path) -> std::shared_ptr<engine::Object> {
      if (path == "WarFog/Materials/WarFog") return fogMat;
      if (path == "WarFog/Materials/WarFogSpot") return spotMat;
      return nullptr;
    };
    GameUtils::SetSceneServices(services);
  }
  void TearDown() override {
    // The fog goes first, while the services and the scene rig it was built on are still in place.
    WarFog::ResetForTests();
    GameUtils::ResetSceneServicesForTests();
    SceneRigTest::TearDown();
  }
  Vector4 HoleV() const { return fogMat->GetVector("_holeV"); }
  std::shared_ptr<engine::Material> fogMat, spotMat;
};

void ExpectV4(const Vector4& a, const Vector4& b) {
  EXPECT_NEAR(a.x, b.x, 1e-6);
  EXPECT_NEAR(a.y, b.y, 1e-6);
  EXPECT_NEAR(a.z, b.z, 1e-6);
  EXPECT_NEAR(a.w, b.w, 1e-6);
}

TEST_F(WarFogTest, CreationBuildsTheTextureCameraAndPlane) {
  auto fog = WarFog::Instance();
  EXPECT_EQ(WarFog::Instance(), fog);
  ASSERT_TRUE(fog->gameObject());
  EXPECT_EQ(fog->gameObject()->name(), "WarFog");
  EXPECT_EQ(fog->_rTex->width(), 1920);
  EXPECT_EQ(fog->_rTex->height(), 1080);
  EXPECT_EQ(fog->_rTex->depth(), 0);
  EXPECT_EQ(fog->_rTex->format(), engine::RenderTextureFormat::R8);
  ExpectNear(fog->spotRoot->transform()->localPosition(), Vector3(9998, 9998, 9998));
  const auto& cam = *fog->_cam;
  EXPECT_TRUE(cam.orthographic());
  EXPECT_EQ(cam.orthographicSize(), 50);
  // Half the height, 50, with aspect 2 gives a view of 200 x 100, the whole fog area. The aspect
  // has to be set explicitly, as the 1920 x 1080 target alone would give about 1.78.
  EXPECT_EQ(cam.aspect(), 2);
  EXPECT_EQ(cam.nearClipPlane(), -100);
  EXPECT_EQ(cam.farClipPlane(), 100);
  EXPECT_EQ(cam.depth(), -1);
  // Bit 31 is the sign bit of an int, hence the unsigned shift before the cast. The camera sees
  // layer 31 alone, the layer the spots are put on.
  EXPECT_EQ(cam.cullingMask(), static_cast<int>(1u << 31));
  EXPECT_EQ(cam.targetTexture(), fog->_rTex);
  EXPECT_EQ(cam.clearFlags(), engine::CameraClearFlags::SolidColor);
  ExpectNear(cam.transform()->localEulerAngles(), Vector3(90, 0, 0));
  ExpectNear(fog->_FogMesh->transform()->localScale(), Vector3(20, 1, 10));
  EXPECT_EQ(fog->_meshRender->sharedMaterial(), fogMat);
  EXPECT_EQ(fogMat->mainTexture(), fog->_rTex);
  // The scale is 1/200 and 1/100. With the offset of 0.5, x = -100 maps to 0 and x = 100 to 1, the
  // same mapping the hole vector uses for its centre.
  EXPECT_EQ(fogMat->mainTextureScale(), engine::Vector2(0.005f, 0.01f));
  EXPECT_EQ(fogMat->mainTextureOffset(), engine::Vector2(0.5f, 0.5f));
  ExpectV4(HoleV(), Vector4(0, 0, 0, 0));
  FogFacade::SetFogInit();
  ExpectNear(fog->_FogMesh->transform()->localEulerAngles(), Vector3(90, 0, 0));
}

// The plane mesh is the built-in resource "WarFog/WarFogMesh" of the package (a mesh entry),
// spread over the fog's 200 x 100 area by the plane's scale.
TEST_F(WarFogTest, ThePlaneCarriesTheBuiltInMesh) {
  namespace fs = std::filesystem;
  using engine::bundle::AssetKind;
  // The process id in the name keeps test processes running side by side from writing the same
  // file.
  const fs::path file = fs::temp_directory_path() / ("warfog_builtin_" + std::to_string(::getpid()) + ".bundle");
  const std::string plane = R"({"vertices":[[-5,0,-5],[5,0,-5],[-5,0,5],[5,0,5]],"triangles":[0,2,1,2,3,1]})";
  const auto bytes = engine::bundle::WriteBundle(
      {{"WarFog/WarFogMesh", AssetKind::Mesh, engine::bundle::TextEncoding::Utf8, "", {plane.begin(), plane.end()}}});
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Mount reads the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  engine::Resources::ResetForTests();
  ASSERT_TRUE(engine::Resources::Mount(file.string()));
  GameUtils::SceneServices services;
  services.loadBuiltin = [this](const std::string& path) -> std::shared_ptr<engine::Object> {
    if (path == "WarFog/Materials/WarFog") return fogMat;
    return engine::Resources::Load(path);
  };
  // This loader must replace the one from SetUp before Instance() builds the fog, or the plane
  // would be built with a null mesh.
  GameUtils::SetSceneServices(services);
  auto fog = WarFog::Instance();
  auto filter = fog->_FogMesh->GetComponent<engine::MeshFilter>();
  ASSERT_TRUE(filter);
  ASSERT_TRUE(filter->sharedMesh());
  EXPECT_EQ(filter->sharedMesh()->vertexCount(), 4);
  const auto t = fog->_FogMesh->transform();
  // Subtracting two transformed corners cancels the plane's position. The corners lie 10 apart on
  // x and z, so scales of 20 and 10 give 200 and 100.
  ExpectNear(t->TransformPoint(Vector3(5, 0, 5)) - t->TransformPoint(Vector3(-5, 0, -5)),
             Vector3(WarFog::Width, 0, WarFog::Height));
  EXPECT_EQ(fog->_meshRender->sharedMaterial(), fogMat);
  // The mounted bundle is let go before its file is deleted.
  engine::Resources::ResetForTests();
  fs::remove(file);
}

TEST_F(WarFogTest, IdsPoolingAndAFreshFogAfterASceneLoad) {
  EXPECT_EQ(FogFacade::SetFogPos(0, 0, 10, 10, 1, 0.5f, 0.5f), 1);
  EXPECT_EQ(FogFacade::SetFogPos(5, 5, 10, 10, 1, 0.5f, 0.5f), 2);
  auto fog = WarFog::Instance();
  auto first = fog->_actives.at(1)->_spot;
  auto second = fog->_actives.at(2)->_spot;
  EXPECT_EQ(first->layer(), 31);
  EXPECT_EQ(first->transform()->parent(), fog->spotRoot->transform());
  ExpectNear(fog->_actives.at(2)->_spot->transform()->localPosition(), Vector3(5, 0, 5));
  FogFacade::SetFogClear();
  EXPECT_TRUE(fog->_actives.empty());
  EXPECT_FALSE(first->activeSelf());
  // Clearing the fog does not restart the ids: the spot object is an old one, but its id is 3.
  EXPECT_EQ(FogFacade::SetFogPos(0, 0, 10, 10, 1, 0.5f, 0.5f), 3);
  auto reused = fog->_actives.at(3)->_spot;
  EXPECT_EQ(reused, second);  // the last one pushed onto the stack
  // Two spots went into the cache and one came out again.
  EXPECT_EQ(fog->_cache.size(), 1u);
  EXPECT_TRUE(reused->activeSelf());
  // Removal destroys the spot at once; an unknown id does nothing.
  FogFacade::RemoveFog(3);
  FogFacade::RemoveFog(77);
  EXPECT_TRUE(fog->_actives.empty());
  // Disabled, then a scene load: the next call builds a new fog whose ids start at 1.
  FogFacade::SetFogEnable(false);
  EXPECT_FALSE(fog->Enable());
  engine::Object::DestroyImmediate(fog->gameObject());
  EXPECT_EQ(FogFacade::SetFogPos(0, 0, 10, 10, 1, 0.5f, 0.5f), 1);
  EXPECT_NE(WarFog::Instance(), fog);
  // The disabled state belonged to the old fog and is not carried over to the new one.
  EXPECT_TRUE(WarFog::Instance()->Enable());
}

TEST_F(WarFogTest, RectangleMeshMatchesItsTables) {
  auto fog = WarFog::Instance();
  const int32_t id = fog->AddRect(-1, 0, 0, 10, 6, 0.5f, 1, 1, 0);
  // The edge is set before Frame(), because the mesh is built during the frame and not in AddRect.
  fog->_actives.at(id)->SoftEdge_inner = 0.5f;
  Frame();
  const auto& spot = *fog->_actives.at(id);
  // 12 vertices for the rectangle and its sides, plus 4 corner fans of 37 (a centre and 36 on the
  // rim), make 160. The 82 triangles are 10 for the five quads and 18 for each fan, which at 5° a
  // step cover 90°.
  ASSERT_EQ(spot.verts().size(), 160u);
  ASSERT_EQ(spot.triangles().size(), 82u * 3);
  // Inner corners lie at half the size less the inner edge: 5 - 0.5 = 4.5 and 3 - 0.5 = 2.5. Outer
  // points add the outer edge instead: 5 + 1 = 6 and 3 + 1 = 4.
  const Vector3 golden[12] = {{-4.5f, 0, 2.5f}, {4.5f, 0, 2.5f}, {-4.5f, 0, -2.5f}, {4.5f, 0, -2.5f},
                              {-6, 0, 2.5f},    {-4.5f, 0, 4},   {4.5f, 0, 4},     {6, 0, 2.5f},
                              {6, 0, -2.5f},    {4.5f, 0, -4},   {-4.5f, 0, -4},   {-6, 0, -2.5f}};
  for (int k = 0; k < 12; ++k) {
    ExpectNear(spot.verts()[static_cast<size_t>(k)], golden[k], 1e-5f);
    // The soft edge comes from blending between these colours: full at the four inner corners,
    // black on the outside.
    EXPECT_EQ(spot.colors()[static_cast<size_t>(k)], k < 4 ? Color(1, 1, 1, 1) : Color(0, 0, 0, 1)) << k;
  }
  // Two triangles each for the inner rectangle, then the +Z, +X, -Z and -X side strips, which
  // makes 30 indices. The fan triangles start right after them.
  const std::vector<int> quads = {0, 1, 2, 1, 3, 2, 0, 5, 6, 0, 6, 1, 1, 7, 8, 1, 8, 3, 10, 2, 3, 10, 3, 9, 11, 4, 0, 11, 0, 2};
  EXPECT_EQ(std::vector<int>(spot.triangles().begin(), spot.triangles().begin() + 30), quads);
  // The first fan: centre at vertex 0's position, radius 1.5 from -X turning towards +Z.
  ExpectNear(spot.verts()[12], golden[0]);
  ExpectNear(spot.verts()[13], golden[0] + Vector3(-1.5f, 0, 0), 1e-5f);
  const float c5 = std::cos(5 * 3.14159265f / 180), s5 = std::sin(5 * 3.14159265f / 180);
  ExpectNear(spot.verts()[14], golden[0] + Vector3(-1.5f * c5, 0, 1.5f * s5), 1e-5f);
  EXPECT_EQ((std::vector<int>(spot.triangles().begin() + 30, spot.triangles().begin() + 33)), (std::vector<int>{12, 13, 14}));
  ExpectNear(spot.verts()[48], golden[0] + Vector3(0, 0, 1.5f), 1e-4f);  // after 90°: +Z
  // The second fan at vertex 1 carries the radius on: from +Z towards +X.
  ExpectNear(spot.verts()[49], golden[1]);
  ExpectNear(spot.verts()[50], golden[1] + Vector3(0, 0, 1.5f), 1e-4f);
  ExpectNear(spot.verts()[85], golden[1] + Vector3(1.5f, 0, 0), 1e-4f);
  // The fans end at the bottom right (vertex 3) and bottom left (vertex 2) corners.
  ExpectNear(spot.verts()[86], golden[3]);
  ExpectNear(spot.verts()[123], golden[2]);
  EXPECT_EQ(spot.colors()[123], Color(1, 1, 1, 1));
  EXPECT_EQ(spot.colors()[124], Color(0, 0, 0, 1));
  // The spot's mesh holds the build.
  EXPECT_EQ(spot._mesh->vertexCount(), 160);
}

TEST_F(WarFogTest, CircleMeshAndSizeClamps) {
  auto fog = WarFog::Instance();
  const int32_t id = fog->AddFog(WarFog::ShapeType::Circle, -1, 0, 0, 6, 2, 0.5f, 0.5f, 0.5f, 0);
  Frame();
  const auto& spot = *fog->_actives.at(id);
  EXPECT_FLOAT_EQ(spot.size(), 2);  // (6 + 2) / 4, drawn at scale 2
  ExpectNear(spot._spot->transform()->localScale(), Vector3(2, 2, 2));
  ASSERT_EQ(spot.verts().size(), 361u);
  ASSERT_EQ(spot.triangles().size(), 361u * 3);
  // Vertex 90 is a quarter turn round the circle, on +Z.
  ExpectNear(spot.verts()[90], Vector3(0, 0, 2), 1e-5f);
  // The first triangle names vertex 0 twice and covers no area; the last one joins vertex 360 back
  // to vertex 1.
  EXPECT_EQ((std::vector<int>(spot.triangles().begin(), spot.triangles().begin() + 3)), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ((std::vector<int>(spot.triangles().end() - 3, spot.triangles().end())), (std::vector<int>{0, 1, 360}));
  // 0.5 * 255 = 127.5 rounds away from zero to 128, so the stored value is 128/255, about 0.502
  // and not 0.5.
  const float half = std::lround(0.5f * 255) / 255.0f;  // alpha in 8 bits
  EXPECT_EQ(spot.colors()[0], Color(half, half, half, half));
  // A rectangle narrower than twice the inner band is widened before the build.
  const int32_t r = fog->AddRect(-1, 0, 0, 0.4f, 3, 0.5f, 0.5f, 1, 0);
  // Twice the inner band of 0.5 is 1.0, so the 0.4 is raised to it, while the 3 is large enough to
  // stay.
  EXPECT_FLOAT_EQ(fog->_actives.at(r)->sizeX(), 1.0f);
  EXPECT_FLOAT_EQ(fog->_actives.at(r)->sizeZ(), 3.0f);
}

TEST_F(WarFogTest, SpotsFadeInAndRemovedOnesHideOnTheFourthFrame) {
  auto fog = WarFog::Instance();
  const int32_t quick = fog->AddRect(-1, 0, 0, 4, 4, 0.5f, 0.5f, 1, 0);
  const int32_t slow = fog->AddRect(-1, 0, 0, 4, 4, 0.5f, 0.5f, 1, 1);
  Frame(0.25);
  EXPECT_EQ(fog->_actives.at(quick)->colors()[0], Color(1, 1, 1, 1));  // full strength in frame 1
  EXPECT_EQ(fog->_actives.at(slow)->colors()[0], Color(0, 0, 0, 0));   // built at 0 first
  std::vector<float> seen;
  for (int k = 0; k < 5; ++k) {
    Frame(0.25);
    seen.push_back(fog->_actives.at(slow)->colors()[0].a);
  }
  const float q = 1 / 255.0f;
  // Each 0.25 s frame adds a quarter of the one-second fade. In 8 bits the steps are 64, 128 and
  // 191, from 63.75, 127.5 and 191.25; after that the value stays at 1.
  EXPECT_NEAR(seen[0], std::lround(0.25f * 255) * q, 1e-6);
  EXPECT_NEAR(seen[1], std::lround(0.5f * 255) * q, 1e-6);
  EXPECT_NEAR(seen[2], std::lround(0.75f * 255) * q, 1e-6);
  EXPECT_EQ(seen[3], 1.0f);
  EXPECT_EQ(seen[4], 1.0f);
  // DelSpot: 1 -> 0.25 -> 0.0625 -> 0.015625 -> 0.0039, hidden in the fourth frame.
  auto removed = fog->_actives.at(quick);
  fog->DelSpot(quick);
  EXPECT_EQ(fog->_actives.count(quick), 0u);
  for (int frame = 1; frame <= 3; ++frame) {
    Frame();
    EXPECT_TRUE(removed->_spot->activeSelf()) << frame;
  }
  Frame();
  EXPECT_FALSE(removed->_spot->activeSelf());
  // Once hidden, the spot moves from the dying list to the cache, ready for reuse. The slow spot
  // is still active, so the cache holds just this one.
  EXPECT_TRUE(fog->_dead.empty());
  EXPECT_EQ(fog->_cache.size(), 1u);
}

TEST_F(WarFogTest, ShaderVectors) {
  auto fog = WarFog::Instance();
  // The point is a hole in the material and not a spot, so the id passed in is ignored and -1
  // comes back. For the size, the fifth argument over the width gives z = 0.1 and the fourth over
  // the height gives w = 0.4.
  EXPECT_EQ(FogFacade::SetPointPos(5, 40, 20, 40, 20, 1, 0.5f, 0.5f), -1);
  ExpectV4(HoleV(), Vector4(40 / 200.0f + 0.5f, 20 / 100.0f + 0.5f, 20 / 200.0f, 40 / 100.0f));
  FogFacade::SetPointPos(-1, 0, 0, 40, 20, 1, 0.5f, 0.5f);
  ExpectV4(HoleV(), Vector4(0.5f, 0.5f, 0.1f, 0.4f));
  FogFacade::RemoveFog(-1);
  // Removing id -1 closes the hole by zeroing its size; the centre stays where it was.
  ExpectV4(HoleV(), Vector4(0.5f, 0.5f, 0, 0));
  FogFacade::SetPointRect(-100, -50, 100, 50);
  // The whole area comes out as 0 to 1 on both axes: -100 / 200 + 0.5 = 0 and 50 / 100 + 0.5 = 1.
  ExpectV4(fogMat->GetVector("_rectV"), Vector4(0, 0, 1, 1));
  fog->SetFogColor(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(fogMat->GetColor("_FogColor"), Color(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST_F(WarFogTest, ASpotFollowsItsTarget) {
  auto fog = WarFog::Instance();
  auto target = engine::GameObject::Create("Unit");
  target->transform()->setPosition(Vector3(3, 4, 5));
  const int32_t id = fog->AddSpot(-1, target->transform(), 2.0f, 1.0f);
  EXPECT_EQ(fog->AddSpot(id, target->transform(), 2.0f, 1.0f), id);  // in use: logged, nothing added
  EXPECT_EQ(fog->_actives.size(), 1u);
  Frame();
  // World positions are compared, height included; a local one would be measured from the spot
  // root, which sits near 9998 on each axis.
  ExpectNear(fog->_actives.at(id)->_spot->transform()->position(), Vector3(3, 4, 5));
  fog->ModifySpot(id, nullptr, 3);
  EXPECT_FLOAT_EQ(fog->_actives.at(id)->size(), 3);
}

}  // namespace
