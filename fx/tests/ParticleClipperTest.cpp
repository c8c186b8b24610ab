/*
 * Checks how a soft-clipped panel's rectangle reaches particle and mesh renderers, and how a
 * renderer's queue follows a widget. The fixture builds a UI root with an orthographic camera and
 * plugs that camera into the scene services, so the rectangle can be expressed in world units. The
 * clipper tests then put a panel, a renderer and a clipper on game objects, advance frames, and
 * read back the run counter, the values given to the shader and the captured log. The last two
 * tests leave clipping aside and look at the components that set render queues.
 */
#include "fx/ParticleClipper.h"

#include <gtest/gtest.h>

#include "core/GameUtilsScene.h"
#include "core/Global.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UITexture.h"
#include "fx/tests/FxTestSupport.h"

namespace {

using engine::GameObject;
using engine::UIPanel;

class ParticleClipperTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    Global::isLog = true;
    uiRoot = GameObject::Create("UI Root");
    auto camObj = GameObject::Create("Camera");
    camObj->transform()->SetParent(uiRoot->transform(), false);
    camera = camObj->AddComponent<engine::Camera>();
    camera->setOrthographic(true);
    camera->setOrthographicSize(1);
    // Works on a copy of the current services and replaces one entry, so the other services stay
    // as they were when the copy is set back.
    GameUtils::SceneServices s = GameUtils::GetSceneServices();
    // The lambda holds its own shared pointer to the camera component, so the component outlives
    // the fixture's member for as long as these services stay installed.
    s.uiCamera = [cam = camera] { return cam; };
    GameUtils::SetSceneServices(std::move(s));
  }
  std::shared_ptr<UIPanel> ClipPanel(const std::shared_ptr<GameObject>& go) {
    auto p = go->AddComponent<UIPanel>();
    p->setClipping(UIPanel::Clipping::SoftClip);
    p->setBaseClipRegion({0, 0, 400, 200});
    return p;
  }
  std::shared_ptr<GameObject> uiRoot;
  std::shared_ptr<engine::Camera> camera;
};

TEST_F(ParticleClipperTest, ClipRectangleIsThePanelRegionInWorldUnits) {
  auto go = GameObject::Create("panel");
  auto panel = ClipPanel(go);
  auto rect = PanelClipRect(*panel, *panel);
  ASSERT_TRUE(rect);
  // The rectangle is stored as left, bottom, right, top around the centre. The region is 400 by
  // 200, so its halves are 200 and 100; at about 960 panel units to one world unit that gives 200
  // / 960 = 0.2083 and 100 / 960 = 0.1042.
  EXPECT_NEAR(rect->x, -0.2083f, 1e-4);
  EXPECT_NEAR(rect->y, -0.1042f, 1e-4);
  EXPECT_NEAR(rect->z, 0.2083f, 1e-4);
  EXPECT_NEAR(rect->w, 0.1042f, 1e-4);
  // The camera is a child of this root and goes with it. Without them there is no rectangle: the
  // result is empty and one error is logged. The capture starts after the destruction, so it
  // counts only what the call itself logs.
  engine::Object::DestroyImmediate(uiRoot);
  engine::LogCapture log;
  EXPECT_FALSE(PanelClipRect(*panel, *panel));
  EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
}

TEST_F(ParticleClipperTest, ClipperTwoLevelsDeepLogsAndNeverStarts) {
  auto top = GameObject::Create("top");
  ClipPanel(top);
  auto mid = GameObject::Create("mid");
  // The object between the two panels carries no panel of its own. That gap makes the clipper on
  // the leaf give up with a log line, although both the leaf and the top object have a
  // soft-clipping panel.
  mid->transform()->SetParent(top->transform(), false);
  auto leaf = GameObject::Create("leaf");
  leaf->transform()->SetParent(mid->transform(), false);
  ClipPanel(leaf);
  auto r = leaf->AddComponent<engine::MeshRenderer>();
  engine::LogCapture log;
  auto clipper = leaf->AddComponent<ParticleClipper>();
  Frame();
  // Gives a half-second repeat time to fire, so the zero counter and the missing property block
  // show that nothing was scheduled, not merely that it was too early.
  Frames(3, 0.5);
  EXPECT_EQ(log.CountContaining("Cann't find the right UIPanel"), 1u);
  EXPECT_FALSE(clipper->IsInvoking("Clip"));
  EXPECT_EQ(clipper->clipCnt, 0);
  EXPECT_FALSE(r->HasPropertyBlock());
}

TEST_F(ParticleClipperTest, PanelWithoutSoftClipNeedsNoClip) {
  auto go = GameObject::Create("p");
  // The panel keeps its default clipping here, unlike those made by ClipPanel, and the clipper
  // reports that instead of writing a rectangle.
  go->AddComponent<UIPanel>();
  engine::LogCapture log;
  go->AddComponent<ParticleSystemClipper01>();
  Frame();
  EXPECT_EQ(log.CountContaining("Don't need to clip"), 1u);
}

TEST_F(ParticleClipperTest, Clipper01ClipsAtOnceOnReEnableAndAtMostTenTimes) {
  auto go = GameObject::Create("p");
  ClipPanel(go);
  auto r = go->AddComponent<engine::MeshRenderer>();
  auto c = go->AddComponent<ParticleSystemClipper01>();
  // A value other than 1 is set on purpose: the property block read below must still hold 1, so
  // this field does not reach the shader.
  c->HighLight = 5;
  Frame();
  EXPECT_EQ(c->clipCnt, 1);  // first run at once
  engine::MaterialPropertyBlock block;
  r->GetPropertyBlock(block);
  EXPECT_FLOAT_EQ(block.GetFloat("_HighLight"), 1.0f);  // always 1
  EXPECT_FLOAT_EQ(block.GetFloat("_IsClip"), 1.0f);
  EXPECT_NEAR(block.GetVector("_Area").z, 0.2083f, 1e-4);
  // A frame advances game time by a third of a second at most, so 30 frames give about 10 s, room
  // for some 20 half-second runs. The counter still stops at 10.
  Frames(30, 0.5);
  EXPECT_EQ(c->clipCnt, 10);
  c->setEnabled(false);
  c->setEnabled(true);
  EXPECT_EQ(c->clipCnt, 1);  // re-armed and clipped at once
  Frames(30, 0.5);
  EXPECT_EQ(c->clipCnt, 10);
  // Resets the counter without running a clip. Two frames of 0.3 s make 0.6 s, which passes one
  // half-second mark, so the counter reads 1 and not 2.
  c->ReClipCnt();
  Frames(2, 0.3);  // the next half-second run
  EXPECT_EQ(c->clipCnt, 1);
}

TEST_F(ParticleClipperTest, SystemClipperSwapsShadersOnlyWhereNeeded) {
  engine::Shader::Register(ParticleSystemClipper::ShaderName, 3000);
  engine::Shader::Register(ParticleSystemClipper::meshShaderName, 2000);
  auto go = GameObject::Create("p");
  ClipPanel(go);
  auto ps = GameObject::Create("ps");
  // The particle system sits on a child of the clipper's object, while the mesh is on the object
  // itself; both must be found.
  ps->transform()->SetParent(go->transform(), false);
  auto psr = ps->AddComponent<engine::ParticleSystemRenderer>();
  psr->setSharedMaterial(std::make_shared<engine::Material>(engine::Shader::Find("Particles/Additive")));
  auto mesh = go->AddComponent<engine::MeshRenderer>();
  // This mesh already uses the particle clip shader, so it must keep it and not be moved to the
  // mesh clip shader. It still receives the area and the highlight, here written into the
  // material.
  mesh->setSharedMaterial(std::make_shared<engine::Material>(engine::Shader::Find(ParticleSystemClipper::ShaderName)));
  auto c = go->AddComponent<ParticleSystemClipper>();
  Frame();
  EXPECT_EQ(psr->material()->shader()->name(), ParticleSystemClipper::ShaderName);
  EXPECT_EQ(mesh->material()->shader()->name(), ParticleSystemClipper::ShaderName);  // kept
  EXPECT_NEAR(mesh->material()->GetVector("_Area").x, -0.2083f, 1e-4);
  EXPECT_FLOAT_EQ(mesh->material()->GetFloat("_HighLight"), 1.0f);
  Frames(20, 0.5);
  EXPECT_EQ(c->clipCnt, 10);
}

TEST_F(ParticleClipperTest, RenderOrderFollowsTheWidgetsDrawCallAndClampsAtZero) {
  auto panelGo = GameObject::Create("panel");
  panelGo->AddComponent<UIPanel>();
  auto texGo = GameObject::Create("tex");
  texGo->transform()->SetParent(panelGo->transform(), false);
  auto tex = texGo->AddComponent<engine::UITexture>();
  tex->setMainTexture(std::make_shared<engine::Texture2D>(4, 4));
  // The widget has no draw call until the panels have been updated, and the queue used as the base
  // below is read from that draw call.
  UIPanel::UpdateAll();
  ASSERT_TRUE(tex->drawCall());
  const int dcQueue = tex->drawCall()->renderQueue;

  auto fx = GameObject::Create("fx");
  auto r = fx->AddComponent<engine::MeshRenderer>();
  r->setSharedMaterial(std::make_shared<engine::Material>(engine::Shader::Find("Standard")));
  RenderQueueHelper::UpdateRenderQueueByUIWidget(fx, texGo, 5);
  auto follower = fx->GetComponent<RenderQueueByUIWidget>();
  ASSERT_TRUE(follower);
  EXPECT_EQ(r->materials()[0]->renderQueue(), dcQueue + 5);
  // The draw call's queue minus 4000 is below zero, and the follower stores 0 instead of a
  // negative queue.
  RenderQueueHelper::SetRenderQueueByUIWidget(fx, texGo, -4000, true);
  EXPECT_EQ(r->materials()[0]->renderQueue(), 0);
  // Without a widget: logged, materials left as they are.
  engine::LogCapture log;
  RenderQueueHelper::SetRenderQueueByUIWidget(fx, GameObject::Create("plain"), 7, false);
  EXPECT_EQ(log.CountContaining("Can not find UIWideget!"), 1u);
  EXPECT_FALSE(follower->setSharedMat);
  EXPECT_EQ(r->materials()[0]->renderQueue(), 0);
  // Without a target object the follower lets go of its renderers, so it no longer has a material
  // to change.
  RenderQueueHelper::UpdateRenderQueueByUIWidget(fx, nullptr, 0);
  EXPECT_TRUE(follower->renderers.empty());

  // A fixed queue, on differing materials only.
  auto rq = fx->AddComponent<RenderQueue>();
  // The component must know its renderers first; the helper then reaches them through the object
  // and moves the queue from 3000 to 3100.
  rq->SetRenderer({r}, 3000);
  RenderQueueHelper::SetRenderQueue(fx, 3100);
  EXPECT_EQ(r->materials()[0]->renderQueue(), 3100);
}

TEST_F(ParticleClipperTest, SpineMaterialsSwitchTheFollowerToSharedMaterials) {
  engine::Shader::Register("Spine/Skeleton", 3000);
  auto go = GameObject::Create("t");
  go->SetActive(false);  // collected when it wakes
  auto r = go->AddComponent<engine::MeshRenderer>();
  auto shared = std::make_shared<engine::Material>(engine::Shader::Find("Spine/Skeleton"));
  r->setSharedMaterial(shared);
  auto f = go->AddComponent<RenderQueueByUIWidget>();
  // Set while the object is inactive, so the list is already filled when activation makes the
  // component collect its materials.
  f->renderers = {engine::Handle<engine::Renderer>(r)};
  go->SetActive(true);
  EXPECT_TRUE(f->setSharedMat);
  ASSERT_EQ(f->mats.size(), 1u);
  EXPECT_EQ(f->mats[0], shared);
  // Asking a renderer for its own material would make a copy. With the Spine shader the follower
  // has to keep the shared one, so no copy may exist afterwards.
  EXPECT_FALSE(r->hasInstanceMaterial());
}

}  // namespace
