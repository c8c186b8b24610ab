/*
 * Surrounds a GameLogin with recorders, so a test can drive it and then read what it asked of the
 * rest of the program. Host calls become text lines in FakeLoginHost's journal, views go to
 * RecordingView, two bus commands go to BusRecorder, and reports gather in the fake root, where
 * Funnels and PingRecords sort them by "eventKey". The services are installed before the login is
 * built, and the shared singletons are reset before and after each test. The version check does
 * not finish by itself: the test has to run the stored continuation. Reply and Session build the
 * JSON text of server answers.
 */
#pragma once
// The fixture of the login-road tests: a clean engine and core, a recording root object, view
// service, bus and login host, the client version "1", a selected server entry whose login
// URL the test may point at a loopback server, and a simulated ping table.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/web/testing/SimulatedPing.h"
#include "net/ConnectServerManager.h"
#include "net/HttpManager.h"
#include "platform/HalcykInterface.h"
#include "shell/login/GameLogin.h"
#include "shell/login/ServerMgr.h"

namespace logintest {

// Adds nothing to its base. It exists to be a component on "GameLooper" that owns the login's
// coroutines, so tests can count those still running.
class RoutineBehaviour : public engine::MonoBehaviour {};

// Records the calls the road makes into its host, in order.
class FakeLoginHost : public IGameLoginHost {
 public:
  std::shared_ptr<engine::MonoBehaviour> host;
  std::vector<std::string> journal;
  // Empty until AssetVersionUpdateCheck has been called, and overwritten by each later call.
  // Running it while empty throws std::bad_function_call.
  std::function<void()> updateContinuation;
  std::shared_ptr<engine::MonoBehaviour> RoutineHost() override { return host; }
  void LoadResGroup() override { journal.push_back("LoadResGroup"); }
  void HALCYKLogin() override { journal.push_back("HALCYKLogin"); }
  void LoadUpdate() override { journal.push_back("LoadUpdate"); }
  void SwitchNewRestart() override { journal.push_back("SwitchNewRestart"); }
  void CopyCodeRes() override { journal.push_back("CopyCodeRes"); }
  // Keeps the continuation without running it, so the check stays open until the test ends it.
  // Version 3 with an empty cdn is recorded as "AssetVersionUpdateCheck 3 ", with the trailing
  // space.
  void AssetVersionUpdateCheck(int32_t v, const std::string& cdn, std::function<void()> c) override {
    journal.push_back("AssetVersionUpdateCheck " + std::to_string(v) + " " + cdn);
    updateContinuation = std::move(c);
  }
  // No separator is put between the two parts: "a" and "b" are recorded as "SendSDKCmd ab".
  void SendSDKCmd(const std::string& cmd, const std::string& info) override { journal.push_back("SendSDKCmd " + cmd + info); }
  void ClearRetry() override { journal.push_back("ClearRetry"); }
  void ClearConnectData() override { journal.push_back("ClearConnectData"); }
  void ReStartGameCallback() override { journal.push_back("ReStartGameCallback"); }
  void ConnectServer() override { journal.push_back("ConnectServer"); }
  void HideMask() override { journal.push_back("HideMask"); }
  // The names to keep are joined in the order given, so A and B give "DestroyAllHideView A B".
  void DestroyAllHideView(const std::vector<std::string>& keep) override {
    std::string line = "DestroyAllHideView";
    for (const auto& k : keep) line += " " + k;
    journal.push_back(line);
  }
  // Counts entries equal to the whole line. A command recorded with arguments is not found by its
  // name alone.
  size_t Count(const std::string& entry) const { return static_cast<size_t>(std::count(journal.begin(), journal.end(), entry)); }
};

// Records every view shown.
class RecordingView : public coretest::FakeView {
 public:
  struct Shown {
    std::string name;
    Args data;
  };
  std::vector<Shown> shows;
  // No method of this class takes a name out again, so IsShow stays true after the first Show
  // unless the test edits the list.
  std::vector<std::string> shownNow;
  void Show(const std::string& name, const Args& data) override {
    shows.push_back({name, data});
    shownNow.push_back(name);
  }
  bool IsShow(const std::string& name) override {
    return std::find(shownNow.begin(), shownNow.end(), name) != shownNow.end();
  }
  size_t Count(const std::string& name) const {
    size_t n = 0;
    // The comparison adds 1 or 0.
    for (const auto& s : shows) n += s.name == name;
    return n;
  }
};

// Receives just the commands it has been added for on the bus, so a count of 0 means something
// only for those.
class BusRecorder : public IMessage {
 public:
  struct Entry {
    int32_t cmd;
    Args data;
  };
  std::vector<Entry> got;
  void RecvMsg(int32_t cmd, const Args& data) override { got.push_back({cmd, data}); }
  size_t Count(int32_t cmd) const {
    size_t n = 0;
    for (const auto& e : got) n += e.cmd == cmd;
    return n;
  }
};

// Gives fixed identity values, so requests built from them are the same in each run. Only the sub
// app id can be changed.
class FakeHalcykHost : public IHalcykHost {
 public:
  std::string subAppId = "20001";
  std::string GetSubAppId() override { return subAppId; }
  void SetSubAppId(const std::string& id) override { subAppId = id; }
  std::string GetGUID() override { return "guid-0001"; }
  std::string ServerAddress() override { return ""; }
  int32_t ServerPort() override { return 0; }
  void PlayerSetDeviceTokenRequest(const std::string&) override {}
};

// These classes keep static state that would otherwise pass from one test to the next in the same
// process.
inline void ResetLogin() {
  ServerMgr::ResetForTests();
  HalcykInterface::ResetForTests();
  ConnectServerManager::ResetForTests();
  HttpRequestManager::ResetForTests();
  HttpManager::ResetForTests();
  LanguageManager::ResetForTests();
}

class GameLoginTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    ResetLogin();
    // Comes after ResetLogin, which resets this same class.
    HalcykInterface::SetHost(std::make_shared<FakeHalcykHost>());
    resources = std::make_shared<coretest::FakeResources>();
    resources->clientVersion = "1";
    Services::SetResources(resources);
    view = std::make_shared<RecordingView>();
    Services::SetView(view);
    root = std::make_shared<coretest::FakeRoot>();
    Services::SetRoot(root);
    effects = std::make_shared<coretest::FakeEffects>();
    Services::SetEffects(effects);
    Global::sceneFSM = std::make_shared<coretest::FakeFSM>();
    bus = std::make_shared<BusRecorder>();
    // Other commands sent by the login do not reach the recorder.
    for (int32_t cmd : {MsgCMD::SetServerCloseViewTime, MsgCMD::NetMaskTag})
      Message::Instance().Add(cmd, bus);
    looper = engine::GameObject::Create("GameLooper");
    // The routine owner must be in place before the login starts a coroutine, since RoutineHost
    // hands out this pointer.
    host.host = looper->AddComponent<RoutineBehaviour>();
    login = std::make_unique<GameLogin>(host);
    // A fixed seed makes the random server pick repeatable.
    login->random.seed(7);
  }
  void TearDown() override {
    // The login goes first, while its coroutine owner, the services and the singletons it uses
    // still exist.
    login.reset();
    // Destroyed at once, because no further frame will run to carry out a delayed destroy. The
    // check covers a SetUp that stopped before creating the object.
    if (looper) engine::Object::DestroyImmediate(looper);
    ResetLogin();
    coretest::CoreTest::TearDown();
  }

  // Selects an entry whose login URL is `loginUrl`.
  void SelectServer(const std::string& loginUrl, const std::string& newUrl = "") {
    auto node = std::make_shared<ServerNode>();
    node->key = "prod";
    node->loginUrl = loginUrl;
    node->newUrl = newUrl;
    // The create address is derived from the login address: "x/auth" becomes "x/create". A
    // loopback server can therefore tell the two requests apart by path.
    node->createUrl = ReplaceAll(loginUrl, "auth", "create");
    ServerMgr::setCurServerNode(node);
  }

  // Funnel event keys sent through the root object, in order.
  std::vector<std::string> Funnels() const {
    std::vector<std::string> out;
    // Reports are lists of pairs, so the key has to be searched for. Ping records are left out
    // here because their number depends on the address list.
    for (const auto& r : root->reports)
      for (const auto& [k, v] : r)
        if (k == "eventKey" && v != "PING") out.push_back(v);
    return out;
  }
  // Returns whole reports, so a test can read the other fields of a record with Field.
  std::vector<std::vector<std::pair<std::string, std::string>>> PingRecords() const {
    std::vector<std::vector<std::pair<std::string, std::string>>> out;
    for (const auto& r : root->reports)
      for (const auto& [k, v] : r)
        if (k == "eventKey" && v == "PING") out.push_back(r);
    return out;
  }
  // Takes the first pair with the key. The marker "<absent>" keeps a missing field apart from one
  // that is present but empty.
  static std::string Field(const std::vector<std::pair<std::string, std::string>>& rec, const std::string& key) {
    for (const auto& [k, v] : rec)
      if (k == key) return v;
    return "<absent>";
  }

  std::shared_ptr<coretest::FakeResources> resources;
  std::shared_ptr<RecordingView> view;
  std::shared_ptr<coretest::FakeRoot> root;
  std::shared_ptr<coretest::FakeEffects> effects;
  std::shared_ptr<BusRecorder> bus;
  std::shared_ptr<engine::GameObject> looper;
  // Declared before login, so it outlives it even if TearDown does not get to reset the login.
  FakeLoginHost host;
  std::unique_ptr<GameLogin> login;
  engine::testing::SimulatedPingTable pings;
};

// A login reply: code (as JSON), and the payload's JSON members.
inline std::string Reply(const std::string& code, const std::string& payloadMembers) {
  // The code is inserted as raw JSON: 0 gives a number, while "0" with its quotes gives a string.
  // Empty members give an empty payload object.
  return "{\"code\":" + code + ",\"msg\":\"\",\"payload\":{" + payloadMembers + "}}";
}
// The members of an accepted payload without notices.
inline std::string Session(const std::string& extra = "") {
  // The extra members go behind a comma that is added only when there are some, so the result is
  // valid inside Reply either way. Port, pid and md5 are strings here, not numbers.
  return R"("pid":"900001","sid":"7","userId":"500001","token":"TOK-SECRET-1","cdn":"","isReview":"0",)"
         R"("agreementOpen":false,"agreementConfirm":false,"md5":"3",)"
         R"("addr":[{"host":"10.0.0.1","port":"9301"}])" +
         (extra.empty() ? "" : "," + extra);
}

}  // namespace logintest
