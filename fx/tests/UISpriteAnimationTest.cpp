// The atlas frame-list components: which sprite names they ask for, the digit limit, stepping
// by unscaled time with the 1 s cap, the wrap (also from a first number past the list), the
// non-looping hide and ResetToBeginning.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "engine/assets/Assets.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/canvas/RectTransform.h"
#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "fx/UISpriteAnimationImage.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/ResourceManager.h"

namespace {

class UISpriteAnimationTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    fxtest::FxTest::SetUp();
    Global::isLog = true;
    logId = engine::Debug::AddLogMessageReceived([this](const std::string& c, const std::string&, engine::LogType t) {
      if (t == engine::LogType::Error) errors.push_back(c);
    });
    texture = std::make_shared<engine::Texture2D>(512, 16);
  }
  void TearDown() override {
    engine::Debug::RemoveLogMessageReceived(logId);
    fxtest::FxTest::TearDown();
  }
  // A loaded engine atlas "fx" holding a 16x8 sprite under each name (i-th sprite at x = 16 i).
  std::shared_ptr<engine::Atlas> AddAtlas(const std::vector<std::string>& names) {
    auto atlas = std::make_shared<engine::Atlas>("fx", texture);
    float x = 0;
    for (const auto& n : names) {
      auto s = engine::Sprite::Create(texture, engine::Rect(x, 0, 16, 8), {0.5f, 0.5f});
      s->setName(n);
      atlas->AddSprite(s);
      x += 16;
    }
    auto rc = ResourceManager::Instance().Add("fx", "", ".ab");
    auto map = std::make_shared<ResourceConfig::DataMap>();
    (*map)["fx"] = Value(std::static_pointer_cast<engine::Object>(atlas));
    rc->setData(map);
    return atlas;
  }
  template <class C>
  std::shared_ptr<C> Make(int32_t first, int32_t last, bool loop = true, int32_t fps = 10) {
    auto go = engine::GameObject::Create("anim");
    if constexpr (std::is_same_v<C, UISpriteAnimationImage>) {
      go->AddComponent<engine::Image>();
    } else {
      go->AddComponent<engine::SpriteRenderer>();
    }
    auto c = go->template AddComponent<C>();
    c->spriteAtlasName = "fx";
    c->frameIndex = first;
    c->maxFrame = last;
    c->mLoop = loop;
    c->mFPS = fps;
    c->mPrefix = "p";
    return c;
  }
  static std::vector<std::string> Names(const UISpriteFrameList& c) {
    std::vector<std::string> out;
    for (const auto& s : c.mSpriteNames) out.push_back(s ? s->name() : "-");
    return out;
  }
  std::shared_ptr<engine::Sprite> Shown(const UISpriteAnimationSprite& c) { return c.mSprite.lock()->sprite(); }

  std::shared_ptr<engine::Texture2D> texture;
  std::vector<std::string> errors;
  int logId = 0;
};

TEST_F(UISpriteAnimationTest, ListsTakeTheirNumberedNamesFromTheAtlas) {
  std::vector<std::string> all;
  for (int i = 0; i <= 12; ++i) all.push_back("p" + std::to_string(i));
  for (int i = 0; i <= 12; ++i) all.push_back((i < 10 ? "p0" : "p") + std::to_string(i));
  AddAtlas(all);
  struct Case {
    bool image;
    int32_t first, last;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {true, 1, 12, {"p01", "p02", "p03", "p04", "p05", "p06", "p07", "p08", "p09", "p10", "p11", "p12"}},
      {false, 1, 12, {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11"}},
      {true, 0, 3, {"p0", "p1", "p2", "p3"}},  // one digit: plain numbers
      {true, 11, 14, {"p11", "p12", "-", "-"}},  // absent names leave empty entries
      {false, 3, 3, {}},
  };
  for (const auto& c : cases) {
    std::shared_ptr<UISpriteFrameList> comp;
    if (c.image) {
      comp = Make<UISpriteAnimationImage>(c.first, c.last);
    } else {
      comp = Make<UISpriteAnimationSprite>(c.first, c.last);
    }
    Frame(0.0);  // Start builds the list
    EXPECT_EQ(Names(*comp), c.names) << c.image << " " << c.first << ".." << c.last;
    EXPECT_EQ(comp->frames(), static_cast<int32_t>(c.names.size()));
  }
  EXPECT_TRUE(errors.empty());

  // Three digits are refused by the image variant; the sprite variant has no limit.
  auto big = Make<UISpriteAnimationImage>(1, 100);
  auto sprites = Make<UISpriteAnimationSprite>(1, 100);
  Frame(0.0);
  EXPECT_TRUE(big->mSpriteNames.empty());
  EXPECT_EQ(errors, (std::vector<std::string>{"UISpriteAnimationImage RebuildSpriteList 需要的序列帧图片过多 3"}));
  EXPECT_EQ(sprites->frames(), 99);

  // Without the atlas the list stays empty and nothing steps.
  auto none = Make<UISpriteAnimationSprite>(0, 4);
  none->spriteAtlasName = "absent";
  Frame(0.0);
  Frames(5, 0.2);
  EXPECT_EQ(none->frames(), 0);
  EXPECT_EQ(none->frameIndex, 0);
  // Once an atlas is bound a new prefix is stored but the list is kept.
  sprites->setNamePrefix("q");
  EXPECT_EQ(sprites->namePrefix(), "q");
  EXPECT_EQ(sprites->frames(), 99);
}

TEST_F(UISpriteAnimationTest, StepsByUnscaledTimeCappedAtOneSecondAndWrapsFromAnyIndex) {
  auto atlas = AddAtlas({"p10", "p11"});
  // frameIndex 10 is the first name number; as a list index it lies past the 2 sprites.
  auto c = Make<UISpriteAnimationSprite>(10, 12, true, 10);
  Frame(0.0);
  ASSERT_EQ(c->frames(), 2);
  std::vector<int32_t> shown;
  for (int i = 0; i < 4; ++i) {
    Frame(0.11);
    shown.push_back(c->frameIndex);
    EXPECT_EQ(Shown(*c), c->mSpriteNames[static_cast<size_t>(c->frameIndex)]);
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 0, 1}));
  EXPECT_TRUE(c->gameObject()->activeSelf());

  // Time scale does not matter; a 5 s frame counts as 1 s: at 4 fps that is 3 steps (1 s is not
  // more than four 0.25 s steps), not 19.
  engine::Time::setTimeScale(0.0f);
  c->mFPS = 4;
  c->mDelta = 0;
  const int32_t before = c->frameIndex;
  Frame(5.0);
  EXPECT_EQ(c->frameIndex, (before + 3) % 2);
  engine::Time::setTimeScale(1.0f);
  c->mFPS = 10;

  // Paused, or not in play mode: no steps.
  c->Pause();
  Frame(0.5);
  EXPECT_EQ(c->frameIndex, (before + 3) % 2);
  c->Play();
  engine::Application::setIsPlaying(false);
  Frame(0.5);
  EXPECT_EQ(c->frameIndex, (before + 3) % 2);
  engine::Application::setIsPlaying(true);
  (void)atlas;
}

TEST_F(UISpriteAnimationTest, ANonLoopingListHidesItsObjectAtTheWrapAndResetShowsTheFirstAgain) {
  AddAtlas({"p0", "p1", "p2", "p3", "p4"});
  auto c = Make<UISpriteAnimationImage>(0, 4, false, 10);
  auto go = c->gameObject();
  Frame(0.0);
  auto image = go->GetComponent<engine::Image>();
  // 5 sprites at 10 fps in frames of 1/60 s: hidden at the fifth step, about 0.5 s in.
  int frames = 0;
  std::string last;
  while (go->activeSelf() && frames < 120) {
    if (image->sprite()) last = image->sprite()->name();
    Frame(1.0 / 60.0);
    ++frames;
  }
  EXPECT_GE(frames, 30);
  EXPECT_LE(frames, 33);
  EXPECT_EQ(last, "p4");
  EXPECT_FLOAT_EQ(image->rectTransform()->sizeDelta().x, 16.0f);  // snapped to the sprite
  EXPECT_FLOAT_EQ(image->rectTransform()->sizeDelta().y, 8.0f);
  EXPECT_FALSE(c->isPlaying());
  EXPECT_EQ(c->frameIndex, 0);

  image->setSprite(nullptr);
  c->ResetToBeginning();
  EXPECT_TRUE(c->isPlaying());
  EXPECT_EQ(image->sprite()->name(), "p0");
  EXPECT_FALSE(go->activeSelf());  // not shown again
}

TEST_F(UISpriteAnimationTest, TemplatesSetTheAuthoredFields) {
  auto go = engine::GameObject::Create("t");
  auto c = go->AddComponent<UISpriteAnimationSprite>();
  auto& r = engine::TypeRegistry::Instance();
  r.SetField(*c, "spriteAtlasName", Value("fx"));
  r.SetField(*c, "maxFrame", Value(int32_t(7)));
  r.SetField(*c, "mLoop", Value(false));
  EXPECT_EQ(c->spriteAtlasName, "fx");
  EXPECT_EQ(c->maxFrame, 7);
  EXPECT_FALSE(c->mLoop);
  EXPECT_EQ(c->typeName(), "UISpriteAnimationSprite");
}

}  // namespace
