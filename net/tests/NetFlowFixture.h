#pragma once
// A fixture for the connection flow and the request waits: the real WaitManager and
// ConnectServerManager registered behind the client, a fresh client on the manual clock, the
// root object's per-frame order (client, waits, timers) and a recorder of the bus commands
// the flow raises.
#include <chrono>
#include <thread>

#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "net/ConnectServerManager.h"
#include "net/WaitManager.h"
#include "net/tests/NetFakes.h"

namespace nettest {

class BusRecorder : public IMessage {
 public:
  std::vector<std::pair<int32_t, Args>> got;
  void RecvMsg(int32_t cmd, const Args& data) override { got.emplace_back(cmd, data); }
  size_t Count(int32_t cmd) const {
    size_t n = 0;
    for (const auto& g : got) n += g.first == cmd;
    return n;
  }
};

class NetFlowTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    LanguageManager::ResetForTests();
    Client::ResetForTests();
    Client::Instance().mainSocket().SetSleeps(ShortPass, NoSleep, NoSleep);
    WaitManager::ResetForTests();
    ConnectServerManager::ResetForTests();
    NetServices::SetWait(WaitManager::Shared());
    NetServices::SetConnectServer(ConnectServerManager::Shared());
    root = std::make_shared<coretest::FakeRoot>();
    Services::SetRoot(root);
    fsm = std::make_shared<coretest::FakeFSM>();
    Global::sceneFSM = fsm;
    bus = std::make_shared<BusRecorder>();
    for (int32_t cmd : {static_cast<int32_t>(MsgCMD::NetMaskTag), static_cast<int32_t>(MsgCMD::ReStartNewGame),
                        static_cast<int32_t>(MsgCMD::HALCYKReLogin),
                        static_cast<int32_t>(MsgCMD::WeakNetworkTipsUIHideByType)})
      Message::Instance().Add(cmd, bus);
  }
  void TearDown() override {
    Client::ResetForTests();
    WaitManager::ResetForTests();
    ConnectServerManager::ResetForTests();
    Global::sceneFSM = nullptr;
    LanguageManager::ResetForTests();
    NetTest::TearDown();
  }

  ConnectServerManager& csm() { return ConnectServerManager::Instance(); }
  WaitManager& waitManager() { return WaitManager::Instance(); }

  // One frame of the root object's tick.
  void Tick(double dt) {
    Frame(dt);
    Client::Instance().Update();
    WaitManager::Instance().Update();
    TimerManager::Instance().Update();
  }
  // Ticks with game time advancing by dt until `pred` holds; bounded by a frame budget and
  // a real-time deadline for the reader thread.
  bool TickUntil(const std::function<bool()>& pred, double dt = 0.0, int budget = 100000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < budget && std::chrono::steady_clock::now() < deadline; ++i) {
      if (pred()) return true;
      Tick(dt);
      if (dt == 0.0) std::this_thread::yield();
    }
    return pred();
  }
  // Ticks through `seconds` of game time in steps of dt.
  void TickFor(double seconds, double dt = 0.25) {
    for (double t = 0; t < seconds - 1e-9; t += dt) Tick(dt);
  }
  size_t GMCount(int32_t step) const {
    return static_cast<size_t>(std::count(root->gmLogs.begin(), root->gmLogs.end(), step));
  }
  size_t EventCount(const std::string& e) const {
    return static_cast<size_t>(std::count(platform->events.begin(), platform->events.end(), e));
  }
  static size_t FramesWithId(const GameServerFixture& server, uint16_t id) {
    size_t n = 0;
    for (const auto& f : server.frames()) n += f.id == id;
    return n;
  }

  std::shared_ptr<coretest::FakeRoot> root;
  std::shared_ptr<coretest::FakeFSM> fsm;
  std::shared_ptr<BusRecorder> bus;
};

}  // namespace nettest
