#pragma once
// A root object built on recording parts: every manager call, GM step, funnel event, SDK
// command, view call and login-road call lands in one journal, in order. Loads complete only
// when the test runs their continuation; a manager named in `throwIn` throws.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "scripting/lua/LuaUtilsCallAfterCheckGlobalVersionCode.h"
#include "shell/game/Game.h"

namespace gametest {

using Journal = std::vector<std::string>;

// Keeps journal order and duplicates. It matches by leading text, so "SoundManager" picks up both
// SoundManagerSetRoot and SoundManagerUpdate; add the trailing space or argument to narrow it.
inline std::vector<std::string> Filter(const Journal& j, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : j)
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}

// Finds the first entry equal to the whole string, arguments included. A missing entry records a
// non-fatal failure and yields j.size(), so order comparisons carry on, but the result must not be
// used as a subscript without a check.
inline size_t IndexOf(const Journal& j, const std::string& entry) {
  for (size_t i = 0; i < j.size(); ++i)
    if (j[i] == entry) return i;
  ADD_FAILURE() << "no journal entry " << entry;
  return j.size();
}

// Journals commands through Rec, while plain queries such as GetText, HasLogin and CurrentLanguage
// answer from fields or constants and leave no entry.
class RecordingManagers : public GameManagers {
 public:
  explicit RecordingManagers(Journal& j) : j_(j) {}
  // Managers whose call throws, with the message (a counter is appended when `counting`).
  std::map<std::string, std::string> throwIn;
  // Makes each thrown message different, for code that treats repeated errors specially.
  bool counting = false;
  std::map<std::string, std::string> texts;  // GetText answers
  // Holds one continuation per key: a second load under the same id or group replaces the first.
  std::map<std::string, Done> pending;       // load continuations by id or group
  // Not keyed by table name, so the test picks an element by load order and calls it itself. An
  // empty continuation is stored too.
  std::vector<Done> tableLoads;              // configuration-table continuations, in order
  std::optional<std::string> reportUrlEntry;
  // Three answers are possible: no value, false and true.
  std::optional<bool> javaDebug;
  bool hasLogin = false;
  // CreateSceneFSM hands out this same object on every call, so a test can inspect it through the
  // fixture.
  std::shared_ptr<coretest::FakeFSM> fsm = std::make_shared<coretest::FakeFSM>();

  // Completes one pending load. An unknown key fails the test, but the assertion returns only from
  // this method, so the caller carries on.
  void Run(const std::string& key) {
    auto it = pending.find(key);
    ASSERT_NE(it, pending.end()) << "nothing pending for " << key;
    // Taken out of the map before it is called, because a continuation may start another load
    // under the same key. Erasing afterwards would drop that new entry.
    Done d = std::move(it->second);
    pending.erase(it);
    if (d) d();
  }

// The entry text is the method name itself, so the spelling used in throwIn and in expected orders
// must match the override exactly.
#define GAME_REC(name)               \
  void name() override { Rec(#name); }
  GAME_REC(ClientUpdate)
  GAME_REC(WaitManagerUpdate)
  GAME_REC(HttpManagerUpdate)
  GAME_REC(ImageManagerUpdate)
  GAME_REC(SoundManagerUpdate)
  GAME_REC(ParticleManagerUpdate)
  GAME_REC(AniPlayManagerUpdate)
  GAME_REC(TimerManagerUpdate)
  GAME_REC(LoadManagerUpdate)
  GAME_REC(CheckVersionManagerUpdate)
  GAME_REC(UIManagerUpdate)
  GAME_REC(LuaUpdate)
  GAME_REC(ResourcesManagerOnUpdate)
  GAME_REC(HotFixFrameActions)
  GAME_REC(DownloadManagerUpdate)
  GAME_REC(AnimationManagerUpdate)
  GAME_REC(MoveManagerUpdate)
  GAME_REC(FlyEffectManagerUpdate)
  GAME_REC(LuaLateUpdate)
  GAME_REC(InstallServices)
  GAME_REC(InitServerList)
  GAME_REC(CheckNotificationAuthorization)
  GAME_REC(LanguageManagerInit)
  GAME_REC(ReadGameVersionConfig)
  GAME_REC(ReadBuildConfig)
  GAME_REC(CreateConfigManager)
  GAME_REC(ConnectServerClearData)
  GAME_REC(SetResGroup)
  GAME_REC(InitManifest)
  GAME_REC(PrefabSpriteAssetManagerInit)
  GAME_REC(LuaManagerInit)
  GAME_REC(ConnectServerManagerInit)
  GAME_REC(InitMapScenePoolRes)
  GAME_REC(HotFixInit)
  GAME_REC(InitBattleConfig)
  GAME_REC(ScheduleNotifications)
  GAME_REC(ClearNotifications)
  GAME_REC(RefreshFont)
  GAME_REC(ClientClose)
  GAME_REC(LoadManagerClearForRepair)
  GAME_REC(ResourceManagerClearForRepair)
  GAME_REC(LuaUtilsClearForRepair)
  GAME_REC(UIManagerDestroyAll)
  GAME_REC(LuaManagerRelaodInstance)
  GAME_REC(PoolManagerClear)
  GAME_REC(ConfigManagerClearDataDic)
  GAME_REC(ConnectServerManagerClearData)
  GAME_REC(CheckVersionManagerRemoveUpdateFile)
  GAME_REC(PrefabSpriteAssetManagerDispose)
#undef GAME_REC

  void SetClientExceptionCallBack(std::function<void(const std::string&)> cb) override {
    // Recorded first, so when throwIn names this call the callback is not stored.
    Rec("SetClientExceptionCallBack");
    exceptionCallBack = std::move(cb);
  }
  // Kept so that a test can invoke it and play the part of the client reporting an exception.
  std::function<void(const std::string&)> exceptionCallBack;
  std::string CurServerReportUrl() override { return serverReportUrl; }
  std::string serverReportUrl = "http://report.example/server";
  void SetCurServerKey(const std::string& key) override { Rec("SetCurServerKey " + key); }
  std::optional<bool> JavaIsDebug() override { return javaDebug; }
  void AddSdkComponents(const std::shared_ptr<engine::GameObject>&) override { Rec("AddSdkComponents"); }
  void SetStatusBarHidden(bool) override { Rec("SetStatusBarHidden"); }
  void HttpManagerInit(const std::shared_ptr<engine::Transform>&) override { Rec("HttpManagerInit"); }
  void LoadManagerInit(const std::shared_ptr<engine::Transform>&) override { Rec("LoadManagerInit"); }
  void SoundManagerSetRoot(const std::shared_ptr<engine::Transform>&) override { Rec("SoundManagerSetRoot"); }
  void ImageManagerInit(const std::shared_ptr<engine::GameObject>&) override { Rec("ImageManagerInit"); }
  void TranslateManagerInit(const std::shared_ptr<engine::Transform>&) override { Rec("TranslateManagerInit"); }
  // Only the loading limit reaches the entry, for example "InitAssets 5"; the mode is dropped.
  void InitAssets(LoadAssetMode, int32_t maxLoading) override { Rec("InitAssets " + std::to_string(maxLoading)); }
  // Both callbacks are discarded, so download events cannot be raised through this recorder.
  void SubscribeDownloadEvents(std::function<void(const std::string&)>, std::function<void()>) override {
    Rec("SubscribeDownloadEvents");
  }
  void LoadInPackageText(const std::string& id, Done done) override {
    Rec("LoadInPackageText " + id);
    pending[id] = std::move(done);
  }
  // An id without an entry in texts gives no value, which differs from an id mapped to an empty
  // string.
  std::optional<std::string> GetText(const std::string& id) override {
    auto it = texts.find(id);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
  void RemoveResource(const std::string& id) override { Rec("RemoveResource " + id); }
  void InitComponents(const std::shared_ptr<engine::GameObject>&) override { Rec("InitComponents"); }
  void SetSoundSwitches(bool music, bool sound) override {
    // The two digits are music then sound: music on with sound off gives "SetSoundSwitches 10".
    Rec(std::string("SetSoundSwitches ") + (music ? "1" : "0") + (sound ? "1" : "0"));
  }
  std::shared_ptr<ISceneFSM> CreateSceneFSM() override {
    Rec("CreateSceneFSM");
    return fsm;
  }
  void ShowMask(float) override { Rec("ShowMask"); }
  std::optional<std::string> FirstReportUrl() override { return reportUrlEntry; }
  void LoadLanguageTable(const std::string& language) override { Rec("LoadLanguageTable " + language); }
  std::string CurrentLanguage() override { return "English"; }
  void LoadGroup(const std::string& name, Done done, const std::string& pid, bool add) override {
    // Name "ui" with pid "p1" and add set gives "LoadGroup ui p1 add". An empty pid still leaves
    // its separating space, so "LoadGroup ui " ends in a blank.
    Rec("LoadGroup " + name + " " + pid + (add ? " add" : ""));
    // A load without a continuation leaves nothing pending, and Run on that name then fails.
    if (done) pending[name] = std::move(done);
  }
  void LoadConfigTable(const std::string& name, Done done) override {
    Rec("LoadConfigTable " + name);
    tableLoads.push_back(std::move(done));
  }
  void SetLanguage(const std::string& language) override { Rec("SetLanguage " + language); }
  void SendGameLogToServer(int32_t step, const std::string&) override { Rec("SendGameLogToServer " + std::to_string(step)); }
  void HideMask() override { Rec("HideMask"); }
  void ReloadGame() override { Rec("ReloadGame"); }
  void SetCustomFont(const std::string& normal, const std::string& bold) override {
    Rec("SetCustomFont " + normal + "/" + bold);
  }
  bool HasLogin() override { return hasLogin; }
  void SetHasLogin(bool value) override {
    // Updates the field as well as the journal, so a later HasLogin sees the new value.
    Rec(std::string("SetHasLogin ") + (value ? "true" : "false"));
    hasLogin = value;
  }
  void SendLoginAnalyticsEvent(const std::string& id) override { Rec("SendLoginAnalyticsEvent " + id); }
  void StartDownLoadWork(engine::MonoBehaviour&) override { Rec("StartDownLoadWork"); }
  void CheckPlayerLongTimeOffLine(float seconds) override {
    // The cast drops the fraction: 12.9 seconds is recorded as 12.
    Rec("CheckPlayerLongTimeOffLine " + std::to_string(static_cast<int>(seconds)));
  }
  void SetAppGoBackgroundTime(int64_t seconds) override {
    Rec("SetAppGoBackgroundTime");
    // The time is kept here and left out of the entry, so the entry text stays the same whatever
    // the clock says.
    backgroundTime = seconds;
  }
  int64_t backgroundTime = 0;

 private:
  // Appends before it looks for a throw, so a call that fails still shows in the journal as its
  // last act.
  void Rec(const std::string& name) {
    j_.push_back(name);
    // The lookup uses the whole entry. A call recorded with arguments needs them in the key too,
    // as in "SetLanguage English", not just "SetLanguage".
    auto it = throwIn.find(name);
    if (it != throwIn.end()) {
      std::string msg = it->second;
      // One counter serves all managers and advances only while counting is set, so the message
      // "same" becomes "same 1", then "same 2".
      if (counting) msg += " " + std::to_string(++thrown_);
      throw ScriptError("InvalidOperationException", msg);
    }
  }
  // A reference, not a copy: the journal must outlive this object.
  Journal& j_;
  int thrown_ = 0;
};

// Writes entries under the "login " prefix, so Filter can separate them from manager calls.
class RecordingLogin : public IGameLoginRoad {
 public:
  explicit RecordingLogin(Journal& j) : j_(j) {}
  // The answer CheckShowLoginNotice gives after recording the call.
  bool showsNotice = false;
  void LoginServerListServer(int32_t index) override { j_.push_back("login LoginServerListServer " + std::to_string(index)); }
  void OnSDKLoginFail(int32_t code, const std::string& msg) override {
    j_.push_back("login OnSDKLoginFail " + std::to_string(code) + " " + msg);
  }
  void CheckUpdateAndConnect() override { j_.push_back("login CheckUpdateAndConnect"); }
  bool CheckShowLoginNotice() override {
    j_.push_back("login CheckShowLoginNotice");
    return showsNotice;
  }
  void CreateNew(bool isNew, int32_t zone, int32_t role) override {
    // For example, a new role in zone 3 with role 1 gives "login CreateNew true 3 1".
    j_.push_back(std::string("login CreateNew ") + (isNew ? "true " : "false ") + std::to_string(zone) + " " +
                 std::to_string(role));
  }
  void CreateNewByRole(int32_t zone, int32_t player) override {
    j_.push_back("login CreateNewByRole " + std::to_string(zone) + " " + std::to_string(player));
  }
  void CreateNewByChangeRole(int32_t zone, int32_t player) override {
    j_.push_back("login CreateNewByChangeRole " + std::to_string(zone) + " " + std::to_string(player));
  }
  void Connect() override { j_.push_back("login Connect"); }
  void SetResFlag() override { j_.push_back("login SetResFlag"); }
  void ResetForRepair() override { j_.push_back("login ResetForRepair"); }
  void TestPing() override { j_.push_back("login TestPing"); }

 private:
  Journal& j_;
};

// GM logs use the prefix "GM " and the other recorded calls use "report ", so the two groups can
// be filtered apart.
class RecordingReports : public IGameReports {
 public:
  explicit RecordingReports(Journal& j) : j_(j) {}
  void SendGMLog(int32_t logId, float, const std::string&, const std::string&, const std::string& type) override {
    // The type is written only when it is not "guide": log 12 gives "GM 12" for a guide step and
    // "GM 12 login" for type "login". The remaining arguments are dropped.
    j_.push_back("GM " + std::to_string(logId) + (type == "guide" ? "" : " " + type));
  }
  void StartSenders() override { j_.push_back("report StartSenders"); }
  void RestartReportSender() override { j_.push_back("report RestartReportSender"); }
  void SendRePort(const std::string& text) override { j_.push_back("report SendRePort " + text); }
  void ExceptionReport(const std::string& text) override { j_.push_back("report ExceptionReport " + text); }
  void AttachCapture() override { j_.push_back("report AttachCapture"); }
  void QuitPass() override { j_.push_back("report QuitPass"); }
  void Report(const std::vector<std::pair<std::string, std::string>>&) override { j_.push_back("report Report"); }
  void SetIsFirst(bool isFirst) override { j_.push_back(std::string("report SetIsFirst ") + (isFirst ? "true" : "false")); }
  // Leaves no entry, unlike the other calls here, so the journal cannot show whether it ran.
  void FrameSnapshot() override {}

 private:
  Journal& j_;
};

// Overrides just the event and command calls; everything else behaves as in FakePlatform.
class JournalPlatform : public coretest::FakePlatform {
 public:
  explicit JournalPlatform(Journal& j) : j_(j) {}
  void SendCustomEvent(const std::string& id, const std::string& key, const std::string& value) override {
    // The pair custom_loss and "1" is shortened to "funnel <key>". Any other id or value is
    // spelled out, so an unexpected one breaks an exact comparison.
    j_.push_back("funnel " + key + (id == "custom_loss" && value == "1" ? "" : " [" + id + "," + value + "]"));
  }
  void SendCmd(const std::string& cmd, const std::string&) override { j_.push_back("sdk " + cmd); }

 private:
  Journal& j_;
};

// Journals view calls and also tracks which views are open, so IsShow answers according to the
// earlier Show and Hide calls.
class JournalView : public coretest::FakeView {
 public:
  explicit JournalView(Journal& j) : j_(j) {}
  std::set<std::string> shown;
  void Show(const std::string& name, const Args& data) override {
    // The bracket holds the number of arguments. Null data has no bracket, while non-null data of
    // size zero gives "[0]".
    j_.push_back("view Show " + name + (data.isNull() ? "" : " [" + std::to_string(data.size()) + "]"));
    shown.insert(name);
  }
  void Hide(const std::string& name) override {
    j_.push_back("view Hide " + name);
    // Hiding a view that is not shown changes nothing in the set but is still journaled.
    shown.erase(name);
  }
  void HideAll() override {
    j_.push_back("view HideAll");
    shown.clear();
  }
  bool IsShow(const std::string& name) override { return shown.count(name) != 0; }

 private:
  Journal& j_;
};

// Journals the four pause and resume calls and leaves the rest to FakeEffects.
class JournalEffects : public coretest::FakeEffects {
 public:
  explicit JournalEffects(Journal& j) : j_(j) {}
  void PauseMusic() override { j_.push_back("effects PauseMusic"); }
  void PauseSound() override { j_.push_back("effects PauseSound"); }
  void ResumeMusic() override { j_.push_back("effects ResumeMusic"); }
  void ResumeSound() override { j_.push_back("effects ResumeSound"); }

 private:
  Journal& j_;
};

// Records the bus commands sent, as "bus <id> [<n>]".
class BusJournal : public IMessage {
 public:
  explicit BusJournal(Journal& j) : j_(j) {}
  void RecvMsg(int32_t cmd, const Args& data) override {
    j_.push_back("bus " + std::to_string(cmd) + (data.isNull() ? "" : " [" + std::to_string(data.size()) + "]"));
  }

 private:
  Journal& j_;
};

// Owns the journal, the recorders and the temporary folder for one test, and restores the
// process-wide settings afterwards.
class GameTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    // Done here as well as in TearDown, so a test does not depend on what ran before it.
    Game::ResetForTests();
    // The application settings and device profile are shared by the whole process, so both are
    // saved before anything is changed and put back in TearDown.
    savedConfig = engine::Application::config();
    savedProfile = engine::DeviceProfile::Current();
    engine::ApplicationConfig config = savedConfig;
    config.version = "100";
    // The process id separates test processes running side by side and the counter separates tests
    // within one process, as in "game_test_4321_2".
    prefsFolder = std::filesystem::temp_directory_path() /
                  ("game_test_" + std::to_string(::getpid()) + "_" + std::to_string(++folderCounter));
    std::filesystem::create_directories(prefsFolder);
    config.persistentFolder = prefsFolder.string();
    config.platform = engine::RuntimePlatform::Android;
    engine::Application::Configure(config);
    LuaUtilsCallAfterCheckGlobalVersionCode::blockAppPause = false;
    managers = std::make_shared<RecordingManagers>(journal);
    login = std::make_shared<RecordingLogin>(journal);
    reports = std::make_shared<RecordingReports>(journal);
    platform = std::make_shared<JournalPlatform>(journal);
    view = std::make_shared<JournalView>(journal);
    effects = std::make_shared<JournalEffects>(journal);
    resources = std::make_shared<coretest::FakeResources>();
    // Error texts in the tick tests show this value after "Gver:", so changing it changes the
    // expected strings.
    resources->clientVersion = "100";
    Services::SetPlatform(platform);
    Services::SetView(view);
    Services::SetEffects(effects);
    Services::SetResources(resources);
  }
  void TearDown() override {
    // The root object goes first, while the recorders and services it may call are still in place.
    // The settings are restored only after the base class has cleaned up.
    if (looper) engine::Object::DestroyImmediate(looper);
    looper.reset();
    game.reset();
    Game::ResetForTests();
    coretest::CoreTest::TearDown();
    engine::Application::Configure(savedConfig);
    engine::DeviceProfile::SetCurrent(savedProfile);
    // Passing an error code keeps a failed removal from throwing; the result is ignored, so a
    // leftover folder does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(prefsFolder, ec);
  }

  // Creates "GameLooper" with the root object: the start-up chain runs up to the
  // "GameConfig" load.
  Game& Create(const std::function<void(Game&)>& beforeAwake = {}) {
    // Must come before AddComponent, which can already run start-up. The members are read at this
    // moment, so a test that wants its own managers object has to assign it before calling Create.
    Game::SetNextParts({managers, login, reports});
    looper = engine::GameObject::Create("GameLooper");
    if (beforeAwake) {
      // An inactive object delays the component's start-up, which gives beforeAwake a chance to
      // set fields. Activating the object below then starts it.
      looper->SetActive(false);
      game = looper->AddComponent<Game>();
      beforeAwake(*game);
      looper->SetActive(true);
    } else {
      game = looper->AddComponent<Game>();
    }
    return *game;
  }
  // Completes "GameConfig.txt" with `text`.
  void CompleteGameConfig(const std::string& text = "{}") {
    // Stored before the continuation runs, so that a GetText call made inside it finds the text.
    managers->texts["GameConfig"] = text;
    managers->Run("GameConfig");
  }
  void Listen(std::initializer_list<int32_t> cmds) {
    // Created once and reused, so several Listen calls share one recorder.
    if (!bus) bus = std::make_shared<BusJournal>(journal);
    for (int32_t c : cmds) Message::Instance().Add(c, bus);
  }

  // Static because the test framework builds a new fixture for each test; an ordinary member would
  // restart and repeat folder names.
  static inline int folderCounter = 0;
  engine::ApplicationConfig savedConfig;
  engine::DeviceProfile savedProfile;
  std::filesystem::path prefsFolder;
  // Declared before the recorders, so it is destroyed after them and their references stay valid
  // until they are gone.
  Journal journal;
  std::shared_ptr<RecordingManagers> managers;
  std::shared_ptr<RecordingLogin> login;
  std::shared_ptr<RecordingReports> reports;
  std::shared_ptr<JournalPlatform> platform;
  std::shared_ptr<JournalView> view;
  std::shared_ptr<JournalEffects> effects;
  std::shared_ptr<coretest::FakeResources> resources;
  std::shared_ptr<BusJournal> bus;
  std::shared_ptr<engine::GameObject> looper;
  std::shared_ptr<Game> game;
};

}  // namespace gametest
