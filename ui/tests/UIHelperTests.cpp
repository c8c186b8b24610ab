/*
 * Exercises the static UIHelper functions that turn coordinate pairs into map links, cut label
 * text to a width, show tips, read render queues and update widgets. Many of them return nothing,
 * so the tests look at side effects: label, widget and material values, calls recorded by the
 * script host that UseScript installs, and the fixture view's journal and lastData. The journal
 * keeps the order of view calls, and lastData keeps the latest arguments for each view name. Null
 * and destroyed objects are passed in as well, to pin down which calls ignore them.
 */
#include "ui/UIHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "fx/EffectObject.h"
#include "fx/ParticleManager.h"
#include "ui/tests/UITestSupport.h"

using coretest::ErrorType;
using engine::GameObject;

namespace {

class UIHelperTest : public uitest::UITest {};

// Builds the expected markup. The matched text goes unchanged into both the link target and the
// visible part, including blanks taken in with the numbers.
std::string Link(const std::string& pair) { return "[url=MapPos:" + pair + "][u]" + pair + "[/u][/url]"; }

TEST_F(UIHelperTest, MapLinkTable) {
  struct Case {
    std::string in, out;
  };
  // Each side grows outward from the comma while its text still reads as a number, up to three
  // characters in these rows. In "at 12,34 now" the sides become " 12" and "34 ", so both blanks
  // join the link. "1234,56" keeps "234" and leaves the 1 outside. In "007,5" the step from "7" to
  // "07" is refused. In "12, 34" the first character after the comma is a blank, which is no
  // number, so there is no link.
  const Case cases[] = {
      {"5,6", Link("5,6")},
      {"at 12,34 now", "at" + Link(" 12,34 ") + "now"},
      {"1234,56", "1" + Link("234,56")},
      {"12,05", Link("12,0") + "5"},
      {"007,5", "00" + Link("7,5")},
      {"12, 34", "12, 34"},
      {"9,9,9", Link("9,9") + ",9"},
      {"-5,6", "-" + Link("5,6")},
      {"+5,6", Link("+5,6")},
      {",5", ",5"},
      {"5,", "5,"},
      {"a,b,c", "a,b,c"},
      {"", ""},
      {"no comma", "no comma"},
      {"see [url=x]here[/url] at 1,2", "see [url=x]here[/url] at" + Link(" 1,2")},
      {"[url=x],[b]", "[url=x],[b]"},
      {"城市 3,4 ok", "城市" + Link(" 3,4 ") + "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(UIHelper::GetMapPosMsg(c.in), c.out) << c.in;
}

TEST_F(UIHelperTest, MapPosIndexGivesTheFarEndOfEachSide) {
  // Starts at 99 so that a write shows on failure too. In "x 12,345y" the comma is at 4: direction
  // -1 reaches the blank at 1 and direction 1 the digit at 7, both inclusive. With nothing on that
  // side the result is false and pos becomes -1.
  int32_t pos = 99;
  EXPECT_TRUE(UIHelper::GetMapPosIndex("x 12,345y", 4, -1, pos));
  EXPECT_EQ(pos, 1);
  EXPECT_TRUE(UIHelper::GetMapPosIndex("x 12,345y", 4, 1, pos));
  EXPECT_EQ(pos, 7);
  EXPECT_FALSE(UIHelper::GetMapPosIndex(",1", 0, -1, pos));
  EXPECT_EQ(pos, -1);
}

// A label whose printed width is 10 px a character (font size 20, no wrapping).
std::shared_ptr<engine::UILabel> WideLabel() {
  auto label = GameObject::Create("Label")->AddComponent<engine::UILabel>();
  label->setFontSize(20);
  label->setOverflowMethod(engine::UILabel::Overflow::ResizeFreely);
  return label;
}

TEST_F(UIHelperTest, EllipsisCutKeepsTwoCharactersFewerThanTheFirstOverflow) {
  auto label = WideLabel();
  label->setText("abc");
  // The widths in the table rest on 10 px a character, so the test stops here if the label
  // measures otherwise.
  ASSERT_FLOAT_EQ(label->printedWidth(), 30.0f);
  struct Case {
    std::string msg;
    int32_t index, width;
    std::string out;
  };
  // Overflow is judged by printed width, but the cut counts raw characters. At 35 px the first
  // prefix too wide is "[b]abcd" with 40 px; its 7 characters lose 2 and "[b]ab" remains, tag
  // included. At 5 px the first character already overflows, and 1 - 2 is held at 0.
  const Case cases[] = {
      {"abcdefghijklmno", 0, 95, "abcdefgh..."},  // the 10-character prefix overflows first
      {"abcdefghijklmno", 0, 1000, "abcdefghijklmno"},
      {"abcdefghijklmno", 12, 95, "abcdefghij..."},  // the search starts at 12 characters
      {"abcdefghijklmno", 20, 10, "abcdefghijklmno"},  // past the end: whole text
      {"abcdef", 0, 5, "..."},                          // never fewer than zero characters
      {"[b]abcdefghij", 0, 35, "[b]ab..."},
      // The loop runs to the stripped length over unstripped prefixes: the last prefix tried
      // ("[b]abcdef", 60 px) fits, so the whole 100 px text is shown.
      {"[b]abcdefghij", 0, 65, "[b]abcdefghij"},
      {"", 0, 0, ""},
  };
  for (const auto& c : cases) {
    UIHelper::SetOrnitMsg(c.msg, label, c.index, c.width);
    EXPECT_EQ(label->text(), c.out) << c.msg << " " << c.index << " " << c.width;
  }
}

TEST_F(UIHelperTest, EllipsisRejectsANegativeIndexAndChangesNothing) {
  auto label = WideLabel();
  label->setText("kept");
  // The index is checked before the label is written, so the old text survives the exception.
  EXPECT_EQ(ErrorType([&] { UIHelper::SetOrnitMsg("abcdef", label, -1, 10); }), "ArgumentOutOfRangeException");
  EXPECT_EQ(label->text(), "kept");
  EXPECT_EQ(ErrorType([&] { UIHelper::SetOrnitMsg("abcdef", nullptr, 0, 10); }), "NullReferenceException");
}

TEST_F(UIHelperTest, TipsGoToLuaOrTheViewManagerByName) {
  auto& lua = UseScript();
  // Each language line is a key, the bell character and the text, ended by CR LF. UnOpen below
  // shows the text of AgeNotDispark.
  LanguageManager::Instance().LoadLanguageText("AgeNotDispark\aNot open yet\r\nk1\aLocalised\r\n");
  UIHelper::Tip("plain", true);
  UIHelper::TipWithPos("pos", true, 300);
  UIHelper::TipLan("k1", true);
  UIHelper::TipForLanguage("k1", false);
  UIHelper::UnOpen();
  std::vector<std::string> shown;
  // All five tips reach the same Lua function with the text as sole argument; the flag and the
  // position are not passed on.
  for (const auto& c : lua.calls) {
    ASSERT_EQ(c.name + "." + c.func, "LuaHelper.ShowNewTip");
    ASSERT_EQ(c.data.size(), 1u);
    shown.push_back(c.data.at(0).asString());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"plain", "pos", "Localised", "Localised", "Not open yet"}));

  UIHelper::TipTop("top", true);
  // The view receives text, flag, number and callback. TipTop fills the last two with 0 and an
  // empty Value, while TipCallback passes its 250 and a callable.
  EXPECT_EQ(view->lastData["TipView"], (Args{Value("top"), Value(true), Value(int32_t{0}), Value()}));
  UIHelper::TipTopLan("k1", false);
  EXPECT_EQ(view->lastData["TipView"], (Args{Value("Localised"), Value(false), Value(int32_t{0}), Value()}));
  int calls = 0;
  UIHelper::TipCallback("cb", false, 250, [&] { ++calls; });
  const Args tip = view->lastData["TipView"];
  ASSERT_EQ(tip.size(), 4u);
  EXPECT_EQ(tip.at(2), Value(int32_t{250}));
  tip.at(3).call(Args::Empty());
  EXPECT_EQ(calls, 1);
  UIHelper::AgeUpTip("age", true, 10, nullptr);
  EXPECT_EQ(view->lastData["AgeUpTipView"], (Args{Value("age"), Value(true), Value(int32_t{10}), Value(), Value(true)}));
  // The five Lua tips left no entry here, and AgeUpTip is the one call that goes through
  // ShowLuaNew, with a fifth value added.
  EXPECT_EQ(view->journal, (std::vector<std::string>{"Show TipView", "Show TipView", "Show TipView", "ShowLuaNew AgeUpTipView"}));

  UIHelper::OpenAlliance();
  EXPECT_EQ(lua.CountOf("LuaHelper.OpenAlliance"), 1u);
}

// Writes bus messages into the same journal as the view, so one list shows the order of both. The
// pointer is borrowed and has to be set before the first message, since RecvMsg writes through it.
class BusRecorder : public IMessage {
 public:
  std::vector<std::string>* journal = nullptr;
  Args last;
  void RecvMsg(int32_t cmd, const Args& data) override {
    journal->push_back("bus " + std::to_string(cmd));
    last = data;
  }
};

TEST_F(UIHelperTest, CostTipShowsTheLuaViewThenSendsItsContent) {
  auto rec = std::make_shared<BusRecorder>();
  rec->journal = &view->journal;
  Message::Instance().Add(MsgCMD::CostItemTip, rec);
  bool got = false;
  UIHelper::CostItemTip("Title", "Msg", 30, [&](bool ok) { got = ok; }, 7);
  // The view is shown first and gets just false. Title, text, number, callback and the final 7
  // follow in the message, so a view that starts listening when shown can still receive them.
  EXPECT_EQ(view->journal, (std::vector<std::string>{"ShowLuaNew CostTipView", "bus 9000"}));
  EXPECT_EQ(view->lastData["CostTipView"], (Args{Value(false)}));
  ASSERT_EQ(rec->last.size(), 5u);
  EXPECT_EQ(rec->last.at(0), Value("Title"));
  EXPECT_EQ(rec->last.at(1), Value("Msg"));
  EXPECT_EQ(rec->last.at(2), Value(int32_t{30}));
  EXPECT_EQ(rec->last.at(4), Value(int32_t{7}));
  rec->last.at(3).call(Args{Value(true)});
  EXPECT_TRUE(got);
  // The recorder points into this fixture's view, so it leaves the shared bus before that view
  // goes away.
  Message::Instance().Remove(MsgCMD::CostItemTip, rec);
}

TEST_F(UIHelperTest, RenderQueueOfTheFirstWidgetWithADrawCall) {
  auto atlas = std::make_shared<engine::UIAtlas>("atlas");
  atlas->texture = std::make_shared<engine::Texture2D>(4, 4);
  atlas->AddSprite(engine::UISpriteData{"s", 0, 0, 4, 4});
  auto panelGo = GameObject::Create("Panel");
  auto panel = panelGo->AddComponent<engine::UIPanel>();
  panel->renderQueue = engine::UIPanel::RenderQueue::StartAt;
  panel->startingRenderQueue = 2400;

  auto holder = GameObject::Create("Holder");
  holder->transform()->SetParent(panelGo->transform(), false);
  auto inactive = GameObject::Create("Inactive");
  inactive->transform()->SetParent(holder->transform(), false);
  auto hiddenSprite = inactive->AddComponent<engine::UISprite>();
  hiddenSprite->setAtlas(atlas);
  hiddenSprite->setSpriteName("s");
  auto shown = GameObject::Create("Shown");
  shown->transform()->SetParent(holder->transform(), false);
  auto sprite = shown->AddComponent<engine::UISprite>();
  sprite->setAtlas(atlas);
  sprite->setSpriteName("s");
  inactive->SetActive(false);
  auto bare = GameObject::Create("Bare");
  auto undrawn = GameObject::Create("Undrawn")->AddComponent<engine::UISprite>();

  // Frame builds the draw calls; until then no sprite has one. The inactive sprite comes first
  // under the holder but gets none, so the search goes on to Shown.
  Frame();
  ASSERT_TRUE(sprite->drawCall());
  EXPECT_EQ(UIHelper::GetRenderQueue(holder), sprite->drawCall()->renderQueue);
  EXPECT_EQ(UIHelper::GetRenderQueue(shown), 2400);
  // The result is -1 when there is no widget, when the widget has no draw call (this one has no
  // atlas and no panel), and for null or destroyed objects.
  EXPECT_EQ(UIHelper::GetRenderQueue(bare), -1);
  EXPECT_EQ(UIHelper::GetRenderQueue(undrawn->gameObject()), -1);
  EXPECT_EQ(UIHelper::GetRenderQueue(nullptr), -1);
  engine::Object::DestroyImmediate(shown);
  EXPECT_EQ(UIHelper::GetRenderQueue(shown), -1);
}

TEST_F(UIHelperTest, WidgetSettersSkipDeadObjects) {
  auto res = std::make_shared<coretest::FakeResources>();
  auto tex = std::make_shared<engine::Texture2D>(8, 8);
  res->objects["pkg/bg"] = Value(std::static_pointer_cast<engine::Object>(tex));
  res->objects["pkg/text"] = Value(std::static_pointer_cast<engine::Object>(GameObject::Create("NotATexture")));
  Services::SetResources(res);
  auto widget = GameObject::Create("T")->AddComponent<engine::UITexture>();
  UIHelper::SetUITexture(widget, "pkg", "bg");
  EXPECT_EQ(widget->mainTexture(), tex);
  EXPECT_TRUE(widget->enabled());
  // A resource of the wrong type throws before the widget changes, while a missing one clears the
  // texture.
  EXPECT_EQ(ErrorType([&] { UIHelper::SetUITexture(widget, "pkg", "text"); }), "InvalidCastException");
  EXPECT_EQ(widget->mainTexture(), tex);
  UIHelper::SetUITexture(widget, "pkg", "missing");
  EXPECT_EQ(widget->mainTexture(), nullptr);
  engine::Object::DestroyImmediate(widget);
  UIHelper::SetUITexture(widget, "pkg", "bg");
  UIHelper::SetUITexture(nullptr, "pkg", "bg");

  auto go = GameObject::Create("Tween");
  auto alpha = go->AddComponent<engine::TweenAlpha>();
  alpha->setDuration(1);
  auto play = go->AddComponent<engine::UIPlayTween>();
  // Disabled first, so that finding it enabled shows PlayUITween started it.
  alpha->setEnabled(false);
  UIHelper::PlayUITween(go->transform(), true);
  EXPECT_TRUE(alpha->enabled());
  EXPECT_EQ(alpha->direction(), engine::UITweener::Direction::Forward);
  UIHelper::PlayUITween(go->transform(), false);
  EXPECT_EQ(alpha->direction(), engine::UITweener::Direction::Reverse);
  UIHelper::PlayUITween(GameObject::Create("NoTween")->transform(), true);
  // Taken before the object dies, so the call gets a non-null pointer to a destroyed transform.
  auto deadTf = go->transform();
  engine::Object::DestroyImmediate(go);
  UIHelper::PlayUITween(deadTf, true);

  auto label = WideLabel();
  UIHelper::SetLabelAlignment(label, true);
  EXPECT_EQ(label->alignment, engine::UILabel::Alignment::Center);
  UIHelper::SetLabelAlignment(label, false);
  EXPECT_EQ(label->alignment, engine::UILabel::Alignment::Left);
}

TEST_F(UIHelperTest, ExpeditionParticlePosForwardsToTheEntitysComponent) {
  auto material = std::make_shared<engine::Material>(engine::Shader::Find("Particles/Additive"));
  auto entity = std::make_shared<ParticleEntity>("pkg", "march", false, nullptr);
  UIHelper::SetExpeditionParticlePos(entity, 1, 2);  // no object yet: nothing
  UIHelper::SetExpeditionParticlePos(nullptr, 1, 2);
  entity->obj = GameObject::Create("march");
  // The material is attached as shared, so values the component writes can be read from this same
  // object.
  entity->obj->AddComponent<engine::SpriteRenderer>()->setSharedMaterial(material);
  UIHelper::SetExpeditionParticlePos(entity, 1, 2);  // no component: nothing
  EXPECT_FALSE(material->HasProperty("_YminPosition"));
  entity->obj->AddComponent<ExpeditionParticle>();
  UIHelper::SetExpeditionParticlePos(entity, -1.5f, 6.0f);
  EXPECT_FLOAT_EQ(material->GetFloat("_YminPosition"), -1.5f);
  EXPECT_FLOAT_EQ(material->GetFloat("_YmaxPosition"), 6.0f);
  engine::Object::DestroyImmediate(entity->obj);
  // obj still points at the destroyed object, so this is not the null case above. The new values
  // are dropped and -1.5 stays.
  UIHelper::SetExpeditionParticlePos(entity, 0, 0);
  EXPECT_FLOAT_EQ(material->GetFloat("_YminPosition"), -1.5f);
}

}  // namespace
