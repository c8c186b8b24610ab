/*
 * Lets a test play the part of the loader and the download slots, so that each outcome of a queued
 * load is decided by hand. SetUp hands two factories to LoadManager; the fakes they build are kept
 * in fakeLoader and downs, which stay empty until a factory runs, so InitQueue has to come before
 * a test touches them. A test then registers entries with Reg, queues them, ends a started load
 * through Finish, Succeed or Fail, and calls Tick so the queue can poll the new state. The
 * recorders turn what the services and the message bus receive into plain strings to compare.
 */
#pragma once
// Fixture of the load-queue tests: the resources fixture plus a scripted loader and scripted
// download slots on the queue's "Loader" object, recording view/platform/root services and a
// bus recorder. Tick() advances the manual clock and runs one engine frame and one queue tick.
#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "engine/runtime/Time.h"
#include "resources/update/DownLoadSlot.h"
#include "resources/LoadManager.h"
#include "resources/Loader.h"
#include "resources/ResourceManager.h"
#include "resources/tests/ResTestSupport.h"

namespace loadqtest {

// A loader whose outcome the test decides.
class FakeLoader : public Loader {
 public:
  using Loader::Load;
  // Ids in the order of the Load calls, repeats included; Clear does not empty it.
  std::vector<std::string> started;
  int closes = 0, clears = 0;
  float progressValue = 0;
  void Load(const std::shared_ptr<ResourceConfig>& resource) override {
    current = resource;
    state = LoadState::Progress;
    // Taken from engine time, so moving the manual clock is enough to make IsTimeOut true.
    startLoadTime = engine::Time::realtimeSinceStartup();
    started.push_back(resource->id);
  }
  bool IsTimeOut(int duration) override {
    // The comparison is strict: with a duration of 10, a load that is exactly 10 s old has not
    // timed out yet.
    return engine::Time::realtimeSinceStartup() - startLoadTime > static_cast<float>(duration);
  }
  // Only counts. The entry and the state stay as they were until Clear, so a test can tell the two
  // calls apart.
  void Close() override { ++closes; }
  void Clear() override {
    ++clears;
    current.reset();
    state = LoadState::Progress;
  }
  float Progress() const override { return progressValue; }
  // Ends the current load; a success gives the entry data unless asked not to.
  void Finish(LoadState s, bool withData = true) {
    // For an entry "a" the data becomes a map from "a" to the value "a". A failure, withData set
    // to false, or a loader with no current entry changes the state alone.
    if (s == LoadState::Success && withData && current) {
      auto map = std::make_shared<ResourceConfig::DataMap>();
      (*map)[current->id] = Value(current->id);
      current->setData(map);
    }
    state = s;
  }
  std::shared_ptr<ResourceConfig> current;
};

// A download slot whose outcome the test decides.
class FakeDownLoad : public IDownLoadSlot {
 public:
  std::vector<std::string> started;
  std::vector<bool> closes;  // closeThread of each Close
  std::shared_ptr<ResourceConfig> current;
  // The first two flags encode the slot's state: loading is true while running, complete is true
  // after success, and both are false when failed or idle. timedOut is set directly by a test and
  // involves no clock.
  bool loading = false, complete = false, timedOut = false;
  float progressValue = 0;
  void Load(const std::shared_ptr<ResourceConfig>& resource) override {
    current = resource;
    loading = true;
    complete = false;
    started.push_back(resource->id);
  }
  bool IsTimeOut() override { return timedOut; }
  // Also drops a timedOut set by the test, so the next Load on this slot starts without it.
  void Close(bool closeThread) override {
    closes.push_back(closeThread);
    current.reset();
    loading = complete = timedOut = false;
  }
  void UpdateWWW() override {}
  bool IsLoad() const override { return loading; }
  bool IsComplete() const override { return complete; }
  float Progress() const override { return progressValue; }
  void Succeed() {
    loading = false;
    complete = true;
  }
  // Leaves current in place, which is what separates a failed slot from a closed one.
  void Fail() { loading = complete = false; }
};

class RecordingView : public coretest::FakeView {
 public:
  std::vector<std::string> shown;  // "name arg0"
  void Show(const std::string& name, const Args& data) override {
    // Only the first argument is kept: a name "N" with arguments "a" and "b" is stored as "N a",
    // and without arguments as "N".
    shown.push_back(name + (data.empty() ? "" : " " + data[0].toString()));
  }
};

class RecordingPlatform : public coretest::FakePlatform {
 public:
  std::vector<std::string> events;  // "id key value"
  void SendCustomEvent(const std::string& id, const std::string& key, const std::string& value) override {
    events.push_back(id + " " + key + " " + value);
  }
};

// Records the commands it is registered for as "cmd arg0".
class BusRecorder : public IMessage {
 public:
  std::vector<std::string> got;
  void RecvMsg(int32_t cmd, const Args& data) override {
    got.push_back(std::to_string(cmd) + (data.empty() ? "" : " " + data[0].toString()));
  }
  // Compares whole lines, so counting "999" does not include "999 x".
  size_t Count(const std::string& line) const {
    size_t n = 0;
    for (const auto& g : got)
      if (g == line) ++n;
    return n;
  }
};

class LoadQueueTest : public restest::ResTest {
 protected:
  void SetUp() override {
    restest::ResTest::SetUp();
    ResourceManager::ResetForTests();
    LoadManager::ResetForTests();
    view = std::make_shared<RecordingView>();
    platform = std::make_shared<RecordingPlatform>();
    rootObj = std::make_shared<coretest::FakeRoot>();
    Services::SetView(view);
    Services::SetPlatform(platform);
    Services::SetRoot(rootObj);
    bus = std::make_shared<BusRecorder>();
    // The recorder gets only the commands it is added for; a test that needs another one must add
    // it too.
    for (int cmd : {999, 1001, 1305}) Message::Instance().Add(cmd, bus);
    // Both factories capture this fixture, so they must not run once it is gone. The loader is
    // attached to the game object as a component, as the real one is.
    LoadManager::SetLoaderFactory([this](engine::GameObject& go) {
      fakeLoader = std::make_shared<FakeLoader>();
      go.AddComponentInstance(fakeLoader);
      return fakeLoader;
    });
    // The slot is not attached to the object; the queue and downs share it, in the order the slots
    // were built.
    LoadManager::SetDownLoadFactory([this](engine::GameObject&) {
      auto d = std::make_shared<FakeDownLoad>();
      downs.push_back(d);
      return d;
    });
  }
  void TearDown() override {
    LoadManager::ResetForTests();
    ResourceManager::ResetForTests();
    restest::ResTest::TearDown();
  }

  LoadManager& Q() { return LoadManager::Instance(); }
  void InitQueue() { Q().Init(nullptr); }
  // The frame runs first, so the queue sees the advanced time. With a load started just before,
  // Tick(11) makes the fake loader's IsTimeOut(10) true in the same call.
  void Tick(double dt = 1.0 / 60.0) {
    Frame(dt);
    Q().Update();
  }

  // Registers an entry.
  std::shared_ptr<ResourceConfig> Reg(const std::string& id, LoadPathType path = LoadPathType::StreamingAssetsPath,
                                      int32_t backPriority = 1) {
    // The hash is derived from the id, so entry "a" gets "ha" and entries with different ids never
    // share one. The pointer returned is the one passed to Add.
    auto rc = std::make_shared<ResourceConfig>();
    rc->id = id;
    rc->path = "res/";
    rc->extension = ".bytes";
    rc->hash = "h" + id;
    rc->assetType = AssetType::ExcelDataBytesFile;
    rc->pathType = path;
    rc->back_priority = backPriority;
    ResourceManager::Instance().Add(rc);
    return rc;
  }
  std::vector<std::string> WaitingIds() const {
    // A copy of the ids in list order, so it can be compared before and after a Tick.
    std::vector<std::string> out;
    for (const auto& e : LoadManager::Instance().LoadResList()) out.push_back(e->id);
    return out;
  }

  std::shared_ptr<RecordingView> view;
  std::shared_ptr<RecordingPlatform> platform;
  std::shared_ptr<coretest::FakeRoot> rootObj;
  std::shared_ptr<BusRecorder> bus;
  std::shared_ptr<FakeLoader> fakeLoader;
  std::vector<std::shared_ptr<FakeDownLoad>> downs;
};

}  // namespace loadqtest
