#pragma once
// The fixture of the platform tests: a clean engine and core, the desktop Android side
// installed, a recording root object, the client version "1", a device with memory and
// cores set explicitly, and the scene object "GameLooper" that carries the bridge components.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/LanguageManager.h"
#include "core/Message.h"
#include "core/tests/CoreFakes.h"
#include "engine/java/FakeAndroid.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Log.h"
#include "platform/AndroidPlatformTool.h"
#include "platform/ExtendManager.h"
#include "platform/HalcykInterface.h"
#include "platform/LocalNotifactionManager.h"
#include "platform/PlatformSettings.h"

namespace platformtest {

// Records every bus command of the SDK road with its arguments.
class BusRecorder : public IMessage {
 public:
  struct Entry {
    int32_t cmd;
    Args data;
  };
  std::vector<Entry> got;
  void RecvMsg(int32_t cmd, const Args& data) override { got.push_back({cmd, data}); }
  std::vector<int32_t> Cmds() const {
    std::vector<int32_t> out;
    for (const auto& e : got) out.push_back(e.cmd);
    return out;
  }
};

// A host of the SDK interface that records device-token requests.
class FakeHalcykHost : public IHalcykHost {
 public:
  std::string subAppId, guid = "guid-0001", address;
  int32_t port = 0;
  std::vector<std::string> tokens;
  std::string GetSubAppId() override { return subAppId; }
  void SetSubAppId(const std::string& id) override { subAppId = id; }
  std::string GetGUID() override { return guid; }
  std::string ServerAddress() override { return address; }
  int32_t ServerPort() override { return port; }
  void PlayerSetDeviceTokenRequest(const std::string& token) override { tokens.push_back(token); }
};

class PlatformTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    ResetPlatform();
    engine::Application::ResetForTests();
    engine::DeviceProfile profile;
    profile.systemMemorySize = 6000;
    profile.processorCount = 8;
    engine::DeviceProfile::SetCurrent(profile);
    resources = std::make_shared<coretest::FakeResources>();
    resources->clientVersion = "1";
    Services::SetResources(resources);
    root = std::make_shared<coretest::FakeRoot>();
    Services::SetRoot(root);
    host = std::make_shared<FakeHalcykHost>();
    HalcykInterface::SetHost(host);
    fake = engine::java::FakeAndroid::Install();
    Global::isUseHalcyk = true;
    Global::isDebug = false;
    bus = std::make_shared<BusRecorder>();
    for (int32_t cmd : {MsgCMD::HalcykCallBack, MsgCMD::ReStartNewGame, MsgCMD::HALCYKLoginSucess})
      Message::Instance().Add(cmd, bus);
  }
  void TearDown() override {
    looper.reset();
    ResetPlatform();
    engine::Application::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  static void ResetPlatform() {
    AndroidPlatformTool::ResetForTests();
    ExtendManager::ResetForTests();
    HalcykInterface::ResetForTests();
    engine::java::JavaInterop::ResetForTests();
    engine::DeviceProfile::ResetForTests();
    LanguageManager::ResetForTests();
    LocalNotifactionManager::ResetForTests();
  }
  // "GameLooper" with ExtendManager, then HalcykInterface, as the shell adds them.
  void MakeLooper(bool withHalcyk = true) {
    looper = engine::GameObject::Create("GameLooper");
    extend = looper->AddComponent<ExtendManager>();
    if (withHalcyk) halcyk = looper->AddComponent<HalcykInterface>();
  }

  std::shared_ptr<coretest::FakeResources> resources;
  std::shared_ptr<coretest::FakeRoot> root;
  std::shared_ptr<FakeHalcykHost> host;
  std::shared_ptr<engine::java::FakeAndroid> fake;
  std::shared_ptr<BusRecorder> bus;
  std::shared_ptr<engine::GameObject> looper;
  std::shared_ptr<ExtendManager> extend;
  std::shared_ptr<HalcykInterface> halcyk;
};

}  // namespace platformtest
