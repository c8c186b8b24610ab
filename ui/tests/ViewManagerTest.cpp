// The view half of UIManager: built-in and Lua views, the wait loop, masks, the back stack,
// hiding rules, destruction and UIGuideManager.
#include <algorithm>

#include "core/Global.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Resources.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISpriteAnimation.h"
#include "ui/tests/UIManagerTestSupport.h"

namespace uimgrtest {
namespace {

// Fixture for the view manager tests. Its helpers are public because the case table of
// EveryGiveUpPathLowersTheMaskExactlyOnce calls them through a ViewManagerTest reference, which
// protected access would not allow.
class ViewManagerTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The wait loop shows this view when a load fails or times out, so it must be registered even
    // in tests that do not name it.
    BuiltIn("TipViewCenter", UILayer::Tip);
  }

 public:
  // A bundle entry that is registered but not loaded.
  std::shared_ptr<ResourceConfig> Bundle(const std::string& id) {
    // Returns an existing entry as it is, so calling this twice for one id does not replace the
    // first entry.
    auto rc = reg().Find(id);
    if (!rc) rc = reg().AddNew(id, "GameUI");
    return rc;
  }
  // Registers a template under the id, after which a view waiting for that bundle can be shown on
  // the next Tick.
  void Arrive(const std::string& id) { Register(id, MakeTemplate(id)); }
  // Keeps the order in which the messages were sent and drops the ids not asked for, so a test can
  // compare a sequence without listing unrelated traffic.
  static std::vector<int32_t> Ids(const BusLog& b, std::initializer_list<int32_t> only) {
    std::vector<int32_t> out;
    for (const auto& m : b.got)
      if (std::find(only.begin(), only.end(), m.cmd) != only.end()) out.push_back(m.cmd);
    return out;
  }
};

// ---- built-in views ---------------------------------------------------------------------------

TEST_F(ViewManagerTest, ABuiltInViewIsCreatedOnceFromItsTemplateAndShown) {
  auto& ui = Make();
  BuiltIn("RepairView", UILayer::Pupop, true);
  ui.Show("RepairView", Args{Value(1)});
  auto v = Rec("RepairView");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->viewName, "RepairView");
  EXPECT_EQ(v->layer, UILayer::Pupop);
  EXPECT_TRUE(v->isFull);
  auto go = v->mGameObject.lock();
  ASSERT_TRUE(go);
  EXPECT_EQ(go->name(), "RepairView");
  EXPECT_EQ(go->transform()->parent(), ui.GetLayer(UILayer::Pupop));
  EXPECT_TRUE(go->activeSelf());
  EXPECT_EQ(v->starts, 1);
  EXPECT_EQ(ui.GetShowList(), (std::vector<std::string>{"RepairView"}));
  EXPECT_EQ(Services::View().ShowList(), (std::vector<std::string>{"RepairView"}));  // what scripts read
  EXPECT_EQ(bus->Count(MsgCMD::FullScreenView), 1);
  EXPECT_EQ(log->CountContaining("create View:RepairView"), 1u);
  // Hiding keeps the view cached. The second Show therefore returns the same record and object and
  // logs no second creation, though it logs and counts another show.
  ui.Hide("RepairView");
  ui.Show("RepairView", Args::Empty());
  EXPECT_EQ(Rec("RepairView"), v);  // cached, not re-created
  EXPECT_EQ(v->mGameObject.lock(), go);
  EXPECT_EQ(log->CountContaining("create View:RepairView"), 1u);
  EXPECT_EQ(log->CountContaining("Show View:RepairView"), 2u);
  EXPECT_EQ(v->shows.size(), 2u);
}

TEST_F(ViewManagerTest, AnUnknownClassOrOneWithoutFactoryIsALoggedError) {
  auto& ui = Make();
  // The missing class is reported twice, once in the log and once as an exception, and nothing is
  // added to the show list.
  EXPECT_EQ(coretest::ErrorType([&] { ui.Show("NoSuchView", Args::Empty()); }), "ArgumentException");
  EXPECT_EQ(log->CountContaining("no built-in view class NoSuchView"), 1u);
  // Declared in the built-in table, but its subsystem has not registered the factory.
  EXPECT_EQ(coretest::ErrorType([&] { ui.Show("LoginNoticeView", Args::Empty()); }), "ArgumentException");
  EXPECT_EQ(log->CountContaining("LoginNoticeView has no factory"), 1u);
  EXPECT_TRUE(ui.GetShowList().empty());
  EXPECT_EQ(ViewRegistry::Instance().Find("LoginNoticeView")->attribute.Layer, UILayer::Pupop);
  EXPECT_EQ(ViewRegistry::Instance().Find("LoadingTextEffect")->attribute.Layer, UILayer::OutMainUICamera);
  // A factory can be attached only to a name that is already declared in the table.
  EXPECT_EQ(coretest::ErrorType([] { ViewRegistry::Instance().RegisterFactory("NotDeclared", nullptr); }),
            "ArgumentException");
}

TEST_F(ViewManagerTest, TemplateLookUpOrderRegistryThenBuiltInThenSyncLoad) {
  auto& ui = Make();
  // The built-in resource file holds "Prefabs/UI/Both" and "Prefabs/UI/BuiltinOnly".
  auto tree = [](const std::string& child) {
    return nlohmann::ordered_json{{"name", "x"}, {"children", {{{"name", child}}}}}.dump();
  };
  auto entry = [](const std::string& name, const std::string& json) {
    engine::bundle::EntryInput e;
    e.name = name;
    e.kind = engine::bundle::AssetKind::Template;
    e.encoding = engine::bundle::TextEncoding::Utf8;
    e.data.assign(json.begin(), json.end());
    return e;
  };
  const auto file = root / "builtin.bundle";
  Write(file, engine::bundle::WriteBundle(
                  {entry("Prefabs/UI/Both", tree("fromBuiltin")), entry("Prefabs/UI/BuiltinOnly", tree("fromBuiltin"))}));
  ASSERT_TRUE(engine::Resources::Mount(file.string()));
  // With a copy in the registry and one in the built-in file, the registry must win, so the
  // instance below has "child" and not "fromBuiltin".
  RegisterTemplate("Both");  // the registry's copy has the child "child"

  auto both = ui.InstantiatePrefab("Both", "Both", UILayer::Tip);
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->transform()->Find("child"));
  EXPECT_EQ(both->transform()->parent(), ui.GetLayer(UILayer::Tip));
  // UILayer::None has no layer node, so the instance is placed directly under the UI root.
  auto builtin = ui.InstantiatePrefab("BuiltinOnly", "BuiltinOnly", UILayer::None);
  ASSERT_TRUE(builtin);
  EXPECT_TRUE(builtin->transform()->Find("fromBuiltin"));
  // The name comes from the argument, not from the template's own name "x".
  EXPECT_EQ(builtin->name(), "BuiltinOnly");
  EXPECT_EQ(builtin->transform()->parent(), rootGo->transform());
  // Neither: a view's creation tries a synchronous load once, then gives up.
  BuiltIn("Nowhere", UILayer::Tip);
  // Takes the entry out again, so the class is known but no source holds a template for it.
  reg().Remove("Nowhere");
  ui.Show("Nowhere", Args::Empty());
  EXPECT_EQ(log->CountContaining("资源加载失败: Nowhere"), 1u);
  // A view whose template could not be found is not left in the cache, so a later Show starts
  // afresh.
  EXPECT_EQ(ui.GetView("Nowhere"), nullptr);
  EXPECT_TRUE(ui.GetShowList().empty());
}

TEST_F(ViewManagerTest, APooledTemplateIsTakenFromThePool) {
  auto& ui = Make();
  RegisterTemplate("Pooled");
  auto first = ui.InstantiatePrefab("Pooled", "Pooled", UILayer::Tip);
  PoolManager::Instance().AddToPool("Pooled", first);
  ASSERT_TRUE(PoolManager::Instance().IsHasPool("Pooled"));
  // The pooled object itself comes back, moved from the Tip layer to the Default layer, and the
  // pool is empty afterwards.
  auto again = ui.InstantiatePrefab("Pooled", "Pooled", UILayer::Default);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->transform()->parent(), ui.GetLayer(UILayer::Default));
  EXPECT_FALSE(PoolManager::Instance().IsHasPool("Pooled"));
}

TEST_F(ViewManagerTest, ADefaultViewHidesOthersJoinsTheBackStackAndShowsNotchBars) {
  NotchDevice();
  auto& ui = Make();
  ASSERT_TRUE(Global::NeedScreenFixed());
  RegisterTemplate("ScreenFixed");
  BuiltIn("StartView", UILayer::Default);
  BuiltIn("SelectLoginView", UILayer::Default);
  BuiltIn("RepairView", UILayer::Pupop);
  // Shown first so that it can be seen to disappear: a Default view hides the popup that was open
  // before it.
  ui.Show("RepairView", Args::Empty());
  ui.Show("StartView", Args::Empty());
  EXPECT_EQ(ui.NowView(), "StartView");
  EXPECT_EQ(ui.GetShowList(), (std::vector<std::string>{"StartView"}));
  // The stack receives the view that was current before the show, and at this point that name is
  // still empty.
  EXPECT_EQ(ui.LinkList(), (std::vector<std::string>{""}));
  ASSERT_TRUE(ui.ScreenFixedObject());
  EXPECT_TRUE(ui.ScreenFixedObject()->activeSelf());
  ui.Show("SelectLoginView", Args::Empty());
  EXPECT_EQ(ui.LinkList(), (std::vector<std::string>{"", "StartView"}));
  EXPECT_FALSE(Rec("StartView")->IsShow());
  // Hiding the current Default view clears it and takes it off the stack.
  ui.Hide("SelectLoginView");
  EXPECT_EQ(ui.NowView(), "");
}

// ---- the back stack -------------------------------------------------------------------------------

TEST_F(ViewManagerTest, BackStackPushesAndTrims) {
  // The stack holds at most ten names. With MainView at the bottom, an eleventh push drops the
  // second entry, "a"; otherwise it drops the first, "z". For the stack a, b, c and the name b, b
  // is taken out and the empty current name is appended, which gives a, c, "".
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::string push;
    std::vector<std::string> after;  // SetViewLink pushes the current view, here ""
  };
  const Case cases[] = {
      {"11th push keeps a bottom MainView", {"MainView", "a", "b", "c", "d", "e", "f", "g", "h", "i"}, "k",
       {"MainView", "b", "c", "d", "e", "f", "g", "h", "i", ""}},
      {"11th push drops the first otherwise", {"z", "a", "b", "c", "d", "e", "f", "g", "h", "i"}, "k",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", ""}},
      {"LoginView is skipped", {"a"}, "LoginView", {"a"}},
      {"LoadingView is skipped", {"a"}, "LoadingView", {"a"}},
      {"MainView empties the stack", {"a", "b"}, "MainView", {""}},
      {"a name already there is taken out", {"a", "b", "c"}, "b", {"a", "c", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UIManager::ResetForTests();
    // The previous pass's root is destroyed before Make runs, so two UI trees do not exist side by
    // side.
    if (rootGo) engine::Object::DestroyImmediate(rootGo);
    auto& ui = Make();
    // SetSpecBack puts the given name itself on the stack, so a case can begin from any content
    // without showing views.
    for (const auto& n : c.before) ui.SetSpecBack(n);
    ASSERT_EQ(ui.LinkList(), c.before);
    ui.SetViewLink(c.push);
    EXPECT_EQ(ui.LinkList(), c.after);
  }
  // Goes on with the stack of the last case: a, c and the empty name. Adding "a" moves it from the
  // front to the end.
  auto& ui = UIManager::Instance();
  ui.AddToViewLink("");  // nothing for an empty name
  ui.AddToViewLink("a");
  EXPECT_EQ(ui.LinkList(), (std::vector<std::string>{"c", "", "a"}));
  // RemoveFromLinkList never removes MainView.
  ui.SetSpecBack("MainView");
  ui.RemoveFromLinkList("MainView");
  ui.RemoveFromLinkList("c");
  EXPECT_EQ(ui.LinkList(), (std::vector<std::string>{"", "a", "MainView"}));
}

TEST_F(ViewManagerTest, BackWithNothingShownOnlyPushesMainView) {
  auto& ui = Make();
  // With no view shown there is nothing to close, so no close message is sent and the only effect
  // is the pushed name.
  ui.Back();
  EXPECT_EQ(ui.LinkList(), (std::vector<std::string>{"MainView"}));
  EXPECT_TRUE(bus->Closed().empty());
}

TEST_F(ViewManagerTest, BackWithOnlyTipViewsUsesTheFirstShown) {
  auto& ui = Make();
  BuiltIn("TipView", UILayer::Tip);
  BuiltIn("WaitView", UILayer::Tip);
  ui.Show("TipView", Args::Empty());
  ui.Show("WaitView", Args::Empty());
  ui.Back();
  // Tip is not a layer Back keeps: the first shown tip is hidden (2035 from Hide and Back).
  EXPECT_EQ(bus->Closed(), (std::vector<std::string>{"TipView", "TipView"}));
  EXPECT_EQ(ui.GetShowList(), (std::vector<std::string>{"WaitView"}));
}

TEST_F(ViewManagerTest, BackFromAPupopViewHidesItAndLeavesTheStack) {
  auto& ui = Make();
  BuiltIn("RepairView", UILayer::Pupop);
  // The two names are placed by hand to show that going back from a popup takes nothing off the
  // stack.
  ui.SetSpecBack("MainView");
  ui.SetSpecBack("HeroView");
  ui.Show("RepairView", Args::Empty());
  ui.Back();
  EXPECT_FALSE(ui.IsShow("RepairView"));
  EXPECT_EQ(bus->Closed(), (std::vector<std::string>{"RepairView", "RepairView"}));
  EXPECT_EQ(ui.LinkList(), (std::vector<std::string>{"MainView", "HeroView"}));
}

TEST_F(ViewManagerTest, BackFromADefaultViewPopsAndReShowsThePreviousOne) {
  auto& ui = Make();
  BuiltIn("StartView", UILayer::Default);
  BuiltIn("SelectLoginView", UILayer::Default);
  ui.Show("StartView", Args::Empty());
  ui.Show("SelectLoginView", Args::Empty());
  ASSERT_EQ(ui.LinkList(), (std::vector<std::string>{"", "StartView"}));
  // Clears the records of the two shows, so the comparison below sees only what Back caused.
  viewJournal.clear();
  ui.Back();
  // Not hidden directly: HideOther of the popped name hides it; the popped view is shown
  // again with its Back step.
  EXPECT_EQ(viewJournal, (std::vector<std::string>{"Hide SelectLoginView", "Show StartView", "Back StartView"}));
  // A single close message is expected, since the view is hidden by HideOther alone. A popup
  // closed by Back is reported twice.
  EXPECT_EQ(bus->Closed(), (std::vector<std::string>{"SelectLoginView"}));
  EXPECT_EQ(ui.NowView(), "StartView");
  EXPECT_EQ(ui.GetShowList(), (std::vector<std::string>{"StartView"}));
}

TEST_F(ViewManagerTest, BackDropsALoneShowListEntryWithoutHidingIt) {
  auto& ui = Make();
  Lua("HeroView", UILayer::Default);
  // On the Scene layer MainView survives the showing of a Default view, so both names are in the
  // list before Back.
  Lua("MainView", UILayer::Scene);
  ui.ShowLuaNew("MainView", Args::Empty());
  ui.ShowLuaNew("HeroView", Args::Empty());
  ASSERT_EQ(ui.GetShowList(), (std::vector<std::string>{"MainView", "HeroView"}));
  // The stack holds the empty nowView pushed when HeroView was shown: Back pops it, shows
  // nothing, and the lone remaining entry is dropped without a Hide.
  host->journal.clear();
  ui.Back();
  EXPECT_EQ(host->journal, (std::vector<std::string>{"Hide HeroView"}));
  EXPECT_TRUE(ui.GetShowList().empty());
  // The name has left the list while its object is still active, so the show list alone does not
  // tell what is visible.
  EXPECT_TRUE(host->Last("MainView")->MGameObject()->activeSelf());
}

TEST_F(ViewManagerTest, BackReShowsALuaViewWithItsSavedData) {
  auto& ui = Make();
  Lua("BagView", UILayer::Default);
  Lua("HeroView", UILayer::Default);
  // The value 7 is kept with the view and handed to it again when Back shows it, without the
  // caller passing it a second time.
  ui.ShowLuaNew("BagView", Args{Value(7)});
  ui.ShowLuaNew("HeroView", Args::Empty());
  host->journal.clear();
  ui.Back();
  // The parameters are read again, but Init is missing because the cached view is reused.
  EXPECT_EQ(host->journal, (std::vector<std::string>{"Hide HeroView", "Params BagView", "Show BagView", "Back BagView"}));
  EXPECT_EQ(host->Last("BagView")->data, Args{Value(7)});
  EXPECT_EQ(ui.NowView(), "BagView");
}

// ---- hiding ---------------------------------------------------------------------------------------

TEST_F(ViewManagerTest, HideOtherKeepsTheProtectedLayers) {
  auto& ui = Make();
  // Each row gives the layer, the kind of view and whether HideOther must spare it. The kind
  // matters: on the Scene layer the Lua view is kept and the built-in one is hidden.
  struct Row {
    std::string name;
    UILayer layer;
    bool lua, kept;
  };
  const Row rows[] = {
      {"bScene", UILayer::Scene, false, false},         {"lScene", UILayer::Scene, true, true},
      {"bGuide", UILayer::Guide, false, true},          {"lGuide", UILayer::Guide, true, true},
      {"bTip", UILayer::Tip, false, true},              {"lTip", UILayer::Tip, true, true},
      {"bCGUI", UILayer::CastleCGUI, false, true},      {"lCGUI", UILayer::CastleCGUI, true, true},
      {"bPupop", UILayer::Pupop, false, false},         {"lPupop", UILayer::Pupop, true, false},
      {"bOut", UILayer::OutMainUICamera, false, false}, {"lMap", UILayer::MapUI, true, false},
      {"lNone", UILayer::None, true, false},
  };
  // No row uses the Default layer, because showing such a view would hide earlier rows before the
  // call under test.
  for (const Row& r : rows) {
    if (r.lua) {
      Lua(r.name, r.layer);
      ui.ShowLuaNew(r.name, Args::Empty());
    } else {
      BuiltIn(r.name, r.layer);
      ui.Show(r.name, Args::Empty());
    }
  }
  // lPupop stays although its layer is not protected, since it is the view named in the call;
  // bPupop on the same layer goes.
  ui.HideOther("lPupop");
  for (const Row& r : rows) EXPECT_EQ(ui.IsShow(r.name), r.kept || r.name == "lPupop") << r.name;

  // The guide variant keeps built-in Guide and Lua Scene/Guide only, then shows the name.
  Lua("GuideView", UILayer::Guide);
  ui.GuideHideOther("GuideView");
  for (const Row& r : rows) {
    // Tip and CastleCGUI views, which HideOther spares, are hidden by this variant.
    const bool kept = r.name == "bGuide" || r.name == "lGuide" || r.name == "lScene";
    EXPECT_EQ(ui.IsShow(r.name), kept) << r.name;
  }
  EXPECT_TRUE(ui.IsShow("GuideView"));
}

TEST_F(ViewManagerTest, HideOfAnUncachedNameStillSendsOnCloseView) {
  auto& ui = Make();
  // The name is in no list and has no view, yet listeners are told that it closed.
  ui.Hide("NeverShown");
  EXPECT_EQ(bus->Closed(), (std::vector<std::string>{"NeverShown"}));
}

TEST_F(ViewManagerTest, HideAllHidesInShowOrderAndKeepsTheStack) {
  auto& ui = Make();
  BuiltIn("StartView", UILayer::Default, true);
  BuiltIn("RepairView", UILayer::Pupop);
  RegisterTemplate("ScreenMask");
  // Creates the mask under the Tip layer, so the test can check that HideAll switches it off as
  // well.
  ui.ScreenMask(true);
  ASSERT_TRUE(ui.ScreenMaskObject());
  EXPECT_EQ(ui.ScreenMaskObject()->transform()->parent(), ui.GetLayer(UILayer::Tip));
  ui.Show("StartView", Args::Empty());
  ui.Show("RepairView", Args::Empty());
  const auto stack = ui.LinkList();
  // Showing the full-screen StartView already sent FullScreenView, so the record is cleared to
  // count only the one from HideAll.
  bus->got.clear();
  viewJournal.clear();
  ui.HideAll();
  EXPECT_EQ(viewJournal, (std::vector<std::string>{"Hide StartView", "Hide RepairView"}));
  EXPECT_EQ(bus->Count(MsgCMD::FullScreenView), 1);
  // False tells listeners that the full-screen view has gone.
  EXPECT_FALSE(bus->got.front().data.at(0).asBool());
  EXPECT_TRUE(ui.GetShowList().empty());
  EXPECT_EQ(ui.LinkList(), stack);
  // Unlike Hide on the current Default view, HideAll leaves the current name in place.
  EXPECT_EQ(ui.NowView(), "StartView");
  EXPECT_FALSE(ui.ScreenMaskObject()->activeSelf());
}

// ---- queries --------------------------------------------------------------------------------------

TEST_F(ViewManagerTest, MainViewQueries) {
  auto& ui = Make();
  for (const char* n : {"MainView", "MainResBarView", "ActivityNoticeTipsView"}) Lua(n, UILayer::Scene);
  EXPECT_TRUE(ui.OnlyMainViewShow());  // nothing shown
  ui.ShowLuaNew("MainView", Args::Empty());
  EXPECT_EQ(bus->Count(MsgCMD::OnlyMainViewShow), 1);
  ui.ShowLuaNew("MainResBarView", Args::Empty());
  ui.ShowLuaNew("ActivityNoticeTipsView", Args::Empty());
  // The resource bar and the notice view count as part of the main screen, so three shown views
  // still pass.
  EXPECT_TRUE(ui.OnlyMainViewShow());
  EXPECT_TRUE(ui.CheckOnlyMainViewShow(false));
  // A fourth shown view makes it false.
  BuiltIn("TipView", UILayer::Tip);
  ui.Show("TipView", Args::Empty());
  EXPECT_FALSE(ui.OnlyMainViewShow());
  // A shown Lua view that does not allow it.
  Lua("HeroView", UILayer::Scene, true, [](FakeLuaView& v) { v.canShow = false; });
  ui.ShowLuaNew("HeroView", Args::Empty());
  EXPECT_FALSE(ui.CheckOnlyMainViewShow(false));
  EXPECT_EQ(ui.GetLuaView("HeroView"), host->Last("HeroView"));
  // A name that is not cached is an error here, while GetView answers null for it.
  EXPECT_EQ(coretest::ErrorType([&] { ui.GetLuaView("Nope"); }), "KeyNotFoundException");
}

TEST_F(ViewManagerTest, LanguageChangeMarksEveryCachedView) {
  auto& ui = Make();
  BuiltIn("TipView", UILayer::Tip);
  Lua("HeroView", UILayer::Scene);
  ui.Show("TipView", Args::Empty());
  // The second show must not fill in the texts again, so the count below is still one.
  ui.Show("TipView", Args::Empty());
  ui.ShowLuaNew("HeroView", Args::Empty());
  // Cleared by hand, so the check after LanguageChange proves that the call set it.
  host->Last("HeroView")->lang = false;
  EXPECT_EQ(Rec("TipView")->languageTexts, 1);
  ui.LanguageChange();
  EXPECT_TRUE(host->Last("HeroView")->lang);
  // LanguageChange only marks a built-in view. Its texts are refreshed at the next Show, which
  // raises the count to two.
  ui.Show("TipView", Args::Empty());
  EXPECT_EQ(Rec("TipView")->languageTexts, 2);
}

// ---- destruction ------------------------------------------------------------------------------

TEST_F(ViewManagerTest, DestroyAllHideViewSparesTheIgnoreListAndShownBuiltIns) {
  auto& ui = Make();
  Lua("MainView", UILayer::Scene);
  Lua("HeroView", UILayer::Pupop);
  Lua("BagView", UILayer::Pupop);
  Lua("NetMask", UILayer::NetMask);
  BuiltIn("TipView", UILayer::Tip);
  BuiltIn("WaitView", UILayer::Tip);
  for (const char* n : {"MainView", "HeroView", "BagView", "NetMask"}) ui.ShowLuaNew(n, Args::Empty());
  ui.Show("TipView", Args::Empty());
  ui.Show("WaitView", Args::Empty());
  ui.Hide("WaitView");
  host->journal.clear();
  // The list names the Lua views to spare. The number 3 is there to show that a value that is not
  // a name does no harm.
  ui.DestroyAllHideView(Args{Value("MainView"), Value("NetMask"), Value("HeroView"), Value(3)});
  // BagView was still shown: a Lua view outside the ignore list is hidden and disposed, whereas a
  // shown built-in view is kept.
  EXPECT_EQ(host->journal, (std::vector<std::string>{"Hide BagView", "Dispose BagView"}));
  EXPECT_EQ(ui.GetView("WaitView"), nullptr);  // hidden built-in: destroyed
  EXPECT_NE(ui.GetView("TipView"), nullptr);   // shown built-in: kept
  EXPECT_EQ(coretest::ErrorType([&] { ui.GetLuaView("BagView"); }), "KeyNotFoundException");
  EXPECT_EQ(ui.GetShowList(), (std::vector<std::string>{"MainView", "HeroView", "NetMask", "TipView"}));
}

TEST_F(ViewManagerTest, DestroyRemovesAShownViewAndDisposesIt) {
  auto& ui = Make();
  BuiltIn("RepairView", UILayer::Pupop, true);
  ui.Show("RepairView", Args::Empty());
  // The object is held here because the view can no longer be looked up after Destroy, and its
  // state is checked one frame later.
  auto go = Rec("RepairView")->mGameObject.lock();
  bus->got.clear();
  ui.Destroy("RepairView");
  EXPECT_EQ(ui.GetView("RepairView"), nullptr);
  EXPECT_TRUE(ui.GetShowList().empty());
  EXPECT_EQ(bus->Count(MsgCMD::FullScreenView), 1);
  // Destruction of the object is deferred, so a frame has to pass before destroyed() is true.
  Frame();
  EXPECT_TRUE(go->destroyed());
}

// ---- Lua views and the wait loop --------------------------------------------------------------

TEST_F(ViewManagerTest, ALuaViewWithItsBundlesLoadedShowsAtOnce) {
  NotchDevice();
  auto& ui = Make();
  RegisterTemplate("ScreenFixed");
  Lua("HeroView", UILayer::Default, true, [](FakeLuaView& v) { v.full = true; });
  ui.ShowLuaNew("HeroView", Args{Value(1)});
  // The needed bundles are known only after the parameters are read, so Params comes before Init,
  // and Init before the first Show.
  EXPECT_EQ(host->journal, (std::vector<std::string>{"Params HeroView", "Init HeroView", "Show HeroView"}));
  EXPECT_EQ(Ids(*bus, {MsgCMD::NetMaskTag, MsgCMD::FullScreenView, MsgCMD::ShowLuaView}),
            (std::vector<int32_t>{MsgCMD::NetMaskTag, MsgCMD::NetMaskTag, MsgCMD::FullScreenView, MsgCMD::ShowLuaView}));
  // The mask is raised and lowered even though nothing has to be waited for.
  EXPECT_EQ(bus->Masks(), (std::vector<std::string>{"+HeroView", "-HeroView"}));
  auto go = host->Last("HeroView")->MGameObject();
  EXPECT_EQ(go->transform()->parent(), ui.GetLayer(UILayer::Default));
  EXPECT_EQ(ui.NowView(), "HeroView");
  EXPECT_TRUE(ui.ScreenFixedObject());
}

TEST_F(ViewManagerTest, ParameterFailureIsLoggedAndTheShowGoesOn) {
  auto& ui = Make();
  // Reading the parameters throws, and allLoad reports the bundles as loaded, so the show can
  // continue without a list of needed bundles.
  Lua("HeroView", UILayer::Pupop, true, [](FakeLuaView& v) {
    v.throwParams = true;
    v.allLoad = true;
  });
  ui.ShowLuaNew("HeroView", Args::Empty());
  EXPECT_EQ(log->CountContaining("HeroView : 解析lua NeedResAssetBundle失败："), 1u);
  EXPECT_TRUE(ui.IsShow("HeroView"));
}

TEST_F(ViewManagerTest, WithoutALuaHostNothingIsRaised) {
  auto& ui = Make();
  SetLuaViewHost(nullptr);
  ui.ShowLuaNew("HeroView", Args::Empty());
  EXPECT_EQ(log->CountContaining("no Lua view host"), 1u);
  // The missing host is noticed before the mask is raised; a mask raised here would have no view
  // to lower it.
  EXPECT_TRUE(bus->Masks().empty());
}

// A tick is 0.25 s. A starts at 0 s and B at 8 s, which restarts the common 10 s timer. After 12
// more ticks A has waited 11 s and still stays. After another 27 the time is 17.75 s, or 9.75 s
// since B, and the next tick drops both.
TEST_F(ViewManagerTest, OneSharedTimerForAllWaitingViews) {
  auto& ui = Make();
  ASSERT_EQ(ui.LoadLuaViewResTimeOutTime(), 10.0f);
  Bundle("resA");
  Bundle("resB");
  Lua("AView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resA", "GameUI"}}; });
  Lua("BView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resB", "GameUI"}}; });
  ui.ShowLuaNew("AView", Args::Empty());
  EXPECT_EQ(bus->Count(MsgCMD::ShowLuaNewLoadResBegin), 1);
  for (int i = 0; i < 32; ++i) Tick();  // 8 s
  ui.ShowLuaNew("BView", Args::Empty());
  EXPECT_EQ(bus->Count(MsgCMD::ShowLuaNewLoadResBegin), 2);
  // 10 s after A began: A still waits, since B restarted the timer.
  for (int i = 0; i < 12; ++i) Tick();
  EXPECT_TRUE(ui.IsWaiting("AView"));
  // 10 s after B began both are dropped together.
  for (int i = 0; i < 27; ++i) Tick();
  EXPECT_TRUE(ui.IsWaiting("AView"));
  Tick();
  EXPECT_FALSE(ui.IsWaiting("AView"));
  EXPECT_FALSE(ui.IsWaiting("BView"));
  // The end message marks the emptied waiting set, so it is sent once for the two views and not
  // once per view.
  EXPECT_EQ(bus->Count(MsgCMD::ShowLuaNewBeginLoadResEnd), 1);
  EXPECT_EQ(log->CountContaining("资源下载失败，跳过UI显示"), 2u);
  EXPECT_EQ(bus->Masks(), (std::vector<std::string>{"+AView", "+BView", "-AView", "-BView"}));
  EXPECT_EQ(log->CountContaining("正在加载 AView 的资源"), 3u);  // once every 5 s while it waits
}

TEST_F(ViewManagerTest, TheTimeOutShowsTheCentreTipOnceAndTheNextFrameDoesNothing) {
  auto& ui = Make();
  Bundle("resA");
  Lua("AView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resA", "GameUI"}}; });
  ui.ShowLuaNew("AView", Args::Empty());
  // 39 ticks are 9.75 s, just below the limit of 10 s; the next one reaches it.
  for (int i = 0; i < 39; ++i) Tick();
  ASSERT_TRUE(ui.IsWaiting("AView"));
  Tick();
  EXPECT_FALSE(ui.IsWaiting("AView"));
  auto tip = Rec("TipViewCenter");
  ASSERT_TRUE(tip);
  ASSERT_EQ(tip->shows.size(), 1u);
  const Args& data = tip->shows[0];
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data.at(0).asString(), "connection_internet_unstable_title_try_again");  // no text table: the key
  EXPECT_FALSE(data.at(1).asBool());
  EXPECT_EQ(data.at(2).asInt32(), 0);
  EXPECT_EQ(bus->Count(MsgCMD::ShowLuaNewBeginLoadResEnd), 1);
  // From here on any message would come from a loop that is still running although no view waits.
  bus->got.clear();
  Tick();
  EXPECT_TRUE(bus->got.empty());
  EXPECT_EQ(tip->shows.size(), 1u);
  // A view that timed out has not been created, so it has no object to clean up.
  EXPECT_EQ(host->Last("AView")->MGameObject(), nullptr);
}

// The centre tip as the UI framework registers it, on a template with its child paths.
TEST_F(ViewManagerTest, TheRealCentreTipShowsTheTimeOutTextAtTheTopOfItsMove) {
  // Set-up replaced this view's factory with a recording one; the reset brings back the real one.
  // It must come before the UI is made.
  ViewRegistry::Instance().ResetForTests();  // the real TipViewCenter factory
  auto tplRoot = engine::GameObject::CreateTemplate("TipViewCenter");
  // The helper returns the new object, so the calls can be nested to build the path the view looks
  // up.
  auto add = [](const std::shared_ptr<engine::GameObject>& parent, const char* name) {
    auto go = engine::GameObject::CreateTemplate(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
  };
  auto center = add(tplRoot, "Center");
  auto move = add(center, "Move");
  // Starts away from zero, so the check for y == 0 below proves that showing the tip moved it to
  // its starting point.
  move->transform()->setLocalPosition({0, 300, 0});
  auto sprite = add(add(move, "Animation"), "Sprite");
  add(sprite, "Label")->AddComponent<engine::UILabel>();
  add(sprite, "SpriteAnimation")->AddComponent<engine::UISpriteAnimation>();
  // The template from set-up has to go first, because the view needs the child paths built above.
  reg().Remove("TipViewCenter");
  Register("TipViewCenter", std::make_shared<engine::Template>("TipViewCenter", nlohmann::ordered_json::object(), tplRoot));

  auto& ui = Make();
  Bundle("resA");
  Lua("AView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resA", "GameUI"}}; });
  ui.ShowLuaNew("AView", Args::Empty());
  // 40 ticks of 0.25 s are exactly the 10 s limit.
  for (int i = 0; i < 40; ++i) Tick();
  EXPECT_FALSE(ui.IsWaiting("AView"));
  ASSERT_TRUE(ui.IsShow("TipViewCenter"));
  auto go = ui.GetView("TipViewCenter")->mGameObject.lock();
  EXPECT_EQ(go->transform()->Find("Center/Move/Animation/Sprite/Label")->gameObject()->GetComponent<engine::UILabel>()->text(),
            "connection_internet_unstable_title_try_again");
  EXPECT_EQ(go->transform()->Find("Center/Move")->localPosition().y, 0.0f);
  EXPECT_EQ(bus->Count(MsgCMD::ShowLuaNewBeginLoadResEnd), 1);
  // It joined the tip views at set-up, so Back passes over it.
  EXPECT_NE(std::find(UIManager::tipViews().begin(), UIManager::tipViews().end(), "TipViewCenter"),
            UIManager::tipViews().end());
  // The wait loop has nothing left to do (the tip may close itself when its animation ends).
  bus->got.clear();
  Tick();
  EXPECT_EQ(bus->Count(MsgCMD::ShowLuaNewBeginLoadResEnd), 0);
  EXPECT_TRUE(bus->Masks().empty());
}

TEST_F(ViewManagerTest, TheUIFrameworksOwnViewsHaveFactories) {
  ViewRegistry::Instance().ResetForTests();
  const std::pair<const char*, UILayer> views[] = {
      {"TipView", UILayer::Tip},           {"TipViewCenter", UILayer::Tip}, {"UI_Reatart", UILayer::Tip},
      {"UI_WeakNetworkTips", UILayer::Tip}, {"SystemTipsView", UILayer::Tip}, {"OTAView", UILayer::Pupop},
      {"RepairView", UILayer::Pupop}};
  // Checks both halves of an entry: the declared layer and full-screen flag, and the factory
  // without which Show would raise an error.
  for (const auto& [n, layer] : views) {
    const auto* e = ViewRegistry::Instance().Find(n);
    ASSERT_TRUE(e) << n;
    EXPECT_TRUE(e->factory) << n;
    EXPECT_EQ(e->attribute.Layer, layer) << n;
    EXPECT_FALSE(e->attribute.IsFull) << n;
  }
}

TEST_F(ViewManagerTest, ADownloadErrorFailsAtOnceAndArrivedBundlesShowInOrder) {
  auto& ui = Make();
  Bundle("resA");
  Bundle("resB");
  Bundle("resC");
  Lua("AView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resA", "GameUI"}}; });
  Lua("BView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resB", "GameUI"}}; });
  Lua("CView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resC", "GameUI"}}; });
  ui.ShowLuaNew("BView", Args::Empty());
  ui.ShowLuaNew("AView", Args::Empty());
  ui.ShowLuaNew("CView", Args::Empty());
  // A marked failure removes the view on the next tick instead of leaving it to wait for the time
  // limit.
  reg().Find("resC")->downLoadFail = true;
  // Already waiting: no second mask, no second 1096.
  ui.ShowLuaNew("AView", Args::Empty());
  EXPECT_EQ(bus->Count(MsgCMD::ShowLuaNewLoadResBegin), 3);
  EXPECT_EQ(bus->Masks().size(), 3u);
  // The bundles arrive as A, then B, but the views appear as BView, then AView: the order of the
  // show calls decides, not the order of arrival.
  Arrive("resA");
  Arrive("resB");
  Tick();
  EXPECT_TRUE(ui.WaitingNames().empty());
  // The failed view is handled before the finished ones are shown, so the tip stands first in the
  // list. The mask order below shows the same.
  EXPECT_EQ(ui.GetShowList(), (std::vector<std::string>{"TipViewCenter", "BView", "AView"}));
  EXPECT_EQ(log->CountContaining("UI CView资源下载失败，跳过UI显示\nresC\n"), 1u);
  EXPECT_EQ(bus->Count(MsgCMD::ShowLuaNewBeginLoadResEnd), 1);
  EXPECT_EQ(bus->Masks(), (std::vector<std::string>{"+BView", "+AView", "+CView", "-CView", "-BView", "-AView"}));
}

TEST_F(ViewManagerTest, EveryGiveUpPathLowersTheMaskExactlyOnce) {
  struct Case {
    const char* what;
    // The manager is passed in and not captured, because every case gets a new one after the table
    // has been built.
    std::function<void(ViewManagerTest&, UIManager&)> run;
  };
  const Case cases[] = {
      {"template missing at once",
       [](ViewManagerTest& t, UIManager& ui) {
         // The last argument leaves out the template, so the view has nothing to be created from
         // even when no bundle is missing.
         t.Lua("XView", UILayer::Pupop, false);
         ui.ShowLuaNew("XView", Args::Empty());
       }},
      {"template missing after the wait",
       [](ViewManagerTest& t, UIManager& ui) {
         t.Bundle("resX");
         t.Lua("XView", UILayer::Pupop, false, [](FakeLuaView& v) { v.needRes = {{"resX", "GameUI"}}; });
         ui.ShowLuaNew("XView", Args::Empty());
         // The wait ends normally here and the failure comes only afterwards, when the view is to
         // be created.
         t.Arrive("resX");
         t.Tick();
       }},
      {"hidden while waiting",
       [](ViewManagerTest& t, UIManager& ui) {
         t.Bundle("resX");
         t.Lua("XView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resX", "GameUI"}}; });
         ui.ShowLuaNew("XView", Args::Empty());
         ui.Hide("XView");
         ui.Hide("XView");  // no longer waiting: nothing more
       }},
      {"destroyed while waiting",
       [](ViewManagerTest& t, UIManager& ui) {
         t.Bundle("resX");
         t.Lua("XView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resX", "GameUI"}}; });
         ui.ShowLuaNew("XView", Args::Empty());
         ui.DestroyAll();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UIManager::ResetForTests();
    if (rootGo) engine::Object::DestroyImmediate(rootGo);
    // Entries from the previous case are removed. Otherwise the resX that arrived in the second
    // case would count as loaded, and the third would show its view at once instead of waiting.
    reg().Remove("XView");
    reg().Remove("resX");
    auto& ui = Make();
    bus->got.clear();
    c.run(*this, ui);
    // A mask that is not lowered would keep blocking input, and one lowered twice would upset the
    // balance for other views, so both ends are compared exactly.
    EXPECT_EQ(bus->Masks(), (std::vector<std::string>{"+XView", "-XView"}));
    EXPECT_FALSE(ui.IsShow("XView"));
    EXPECT_FALSE(ui.IsWaiting("XView"));
  }
}

TEST_F(ViewManagerTest, HideEmptyingTheWaitingSetSendsNoLoadEnd) {
  auto& ui = Make();
  Bundle("resA");
  Lua("AView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resA", "GameUI"}}; });
  ui.ShowLuaNew("AView", Args::Empty());
  // One tick with the view still waiting makes sure that the wait loop has really run before Hide
  // empties the set.
  Tick();
  ui.Hide("AView");
  Tick();
  Tick();
  // The end message belongs to the loop finishing its work; a set emptied from outside does not
  // cause it.
  EXPECT_EQ(bus->Count(MsgCMD::ShowLuaNewBeginLoadResEnd), 0);
}

TEST_F(ViewManagerTest, ListenersThatChangeTheListsDuringAWalkLeaveThemConsistent) {
  auto& ui = Make();
  for (const char* n : {"AView", "BView", "CView", "DView"}) Lua(n, UILayer::Pupop);
  Lua("HeroView", UILayer::Default);
  Bundle("resW");
  Lua("WView", UILayer::Pupop, true, [](FakeLuaView& v) { v.needRes = {{"resW", "GameUI"}}; });
  for (const char* n : {"AView", "BView", "CView"}) ui.ShowLuaNew(n, Args::Empty());
  // Closing one view closes the next one too, and lowering a mask opens another view.
  int depth = 0;
  // The handler hides and shows views from inside messages that the manager sends while it is
  // walking its own lists. A walk that holds positions across a message would skip names or use
  // invalid ones.
  bus->hook = [&](int32_t cmd, const Args& data) {
    // Limits how deeply handlers can set off one another, since a hide inside the handler sends
    // another close message.
    if (depth > 3) return;
    ++depth;
    if (cmd == MsgCMD::OnCloseView && data.at(0).asString() == "AView") ui.Hide("BView");
    if (cmd == MsgCMD::OnCloseView && data.at(0).asString() == "HeroView") ui.ShowLuaNew("WView", Args::Empty());
    if (cmd == MsgCMD::NetMaskTag && !data.at(1).asBool() && data.size() > 2 && data.at(2).asString() == "HeroView") {
      ui.Hide("CView");
      ui.ShowLuaNew("DView", Args::Empty());
    }
    --depth;
  };
  // Showing this Default view closes AView, whose handler also hides BView. Lowering HeroView's
  // mask then hides CView and opens DView, which is why DView is shown afterwards.
  ui.ShowLuaNew("HeroView", Args::Empty());
  const auto& shown = ui.GetShowList();
  // A name entered twice would survive a single Hide, so each one may occur only once.
  for (const auto& n : shown) EXPECT_EQ(std::count(shown.begin(), shown.end(), n), 1) << n;
  EXPECT_TRUE(ui.IsShow("HeroView"));
  EXPECT_TRUE(ui.IsShow("DView"));
  EXPECT_FALSE(ui.IsShow("CView"));
  ui.Hide("AView");
  ui.HideAll();
  EXPECT_TRUE(ui.GetShowList().empty());
  ui.Back();
  ui.Hide("HeroView");  // its handler starts WView waiting
  EXPECT_TRUE(ui.IsWaiting("WView"));
  Arrive("resW");
  // Replaces the first handler. Now the view is hidden from inside the message that announces it,
  // at the end of its own show.
  bus->hook = [&](int32_t cmd, const Args& data) {
    if (cmd == MsgCMD::ShowLuaView && data.at(0).asString() == "WView") ui.Hide("WView");
  };
  Tick();
  EXPECT_FALSE(ui.IsShow("WView"));
  EXPECT_TRUE(ui.WaitingNames().empty());
  // Both ways of destroying must cope with the lists as these nested changes left them.
  ui.DestroyAllHideView(Args::Empty());
  ui.DestroyAll();
  EXPECT_TRUE(ui.GetShowList().empty());
}

// ---- the older Lua show and the guide manager ---------------------------------------------------

TEST_F(ViewManagerTest, ShowLuaReShowsACachedViewAndNeedsABuiltInTemplateOtherwise) {
  auto& ui = Make();
  Lua("OldView", UILayer::Pupop, true, [](FakeLuaView& v) { v.full = true; });
  // Not cached: the template is looked up without a package, so only built-ins count.
  ui.ShowLua("OldView", UILayer::Pupop, true, Args::Empty());
  EXPECT_TRUE(host->journal.empty());
  EXPECT_FALSE(ui.IsShow("OldView"));
  // The newer call creates and caches the view, which gives ShowLua something to show.
  ui.ShowLuaNew("OldView", Args::Empty());
  ui.Hide("OldView");
  host->journal.clear();
  bus->got.clear();
  ui.ShowLua("OldView", UILayer::Pupop, true, Args::Empty());
  // Only the Show step runs, because a cached view needs neither its parameters nor Init again.
  EXPECT_EQ(host->journal, (std::vector<std::string>{"Show OldView"}));
  EXPECT_TRUE(ui.IsShow("OldView"));
  EXPECT_EQ(bus->Count(MsgCMD::FullScreenView), 1);
}

TEST_F(ViewManagerTest, GuideViewsNeverWaitAndClearAllDoesNotDispose) {
  auto& ui = Make();
  auto& guide = UIGuideManager::Instance();
  Bundle("resG");
  Lua("GuideA", UILayer::Guide, true, [](FakeLuaView& v) { v.needRes = {{"resG", "GameUI"}}; });
  Lua("GuideB", UILayer::Guide);
  // The needed bundle has not been loaded. The guide manager logs this and gives up, where the
  // ordinary manager would start to wait.
  guide.ShowLuaNew("GuideA", Args::Empty());
  EXPECT_EQ(log->CountContaining("需要先预加载"), 1u);
  EXPECT_FALSE(guide.IsShow("GuideA"));
  guide.ShowLuaNew("GuideB", Args{Value(1)});
  EXPECT_TRUE(guide.IsShow("GuideB"));
  auto go = host->Last("GuideB")->MGameObject();
  EXPECT_EQ(go->transform()->parent(), ui.GetLayer(UILayer::Guide));
  EXPECT_TRUE(bus->got.empty());  // no masks, no bus
  // The guide manager keeps its own record of shown views, so UIManager does not report them,
  // although the object sits under UIManager's Guide layer.
  EXPECT_FALSE(ui.IsShow("GuideB"));
  guide.Hide("GuideB");
  EXPECT_FALSE(guide.IsShow("GuideB"));
  guide.ShowLuaNew("GuideB", Args::Empty());
  guide.ClearAll();
  EXPECT_FALSE(guide.IsShow("GuideB"));
  EXPECT_EQ(std::count(host->journal.begin(), host->journal.end(), "Dispose GuideB"), 0);
  // One hide comes from the explicit call and one from ClearAll; no Dispose may appear beside
  // them.
  EXPECT_EQ(std::count(host->journal.begin(), host->journal.end(), "Hide GuideB"), 2);
  EXPECT_TRUE(go);  // hidden, not destroyed
}

}  // namespace
}  // namespace uimgrtest
