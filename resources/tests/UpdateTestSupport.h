#pragma once
// Fixture of the version-check and update-dialog tests: the resources fixture plus recording
// fakes of the view manager, the platform SDK, the root object and the load queue, a bus
// recorder and a loopback content server whose "and/" folder is the web root.
#include <functional>
#include <mutex>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "core/LanguageManager.h"
#include "core/Message.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/web/testing/TestHttpServer.h"
#include "resources/update/CheckVersionManager.h"
#include "resources/FileUtils.h"
#include "resources/update/GlobalConstants.h"
#include "resources/ResourceManager.h"
#include "resources/tests/ResTestSupport.h"

namespace updatetest {

// The view manager: every call in `journal` ("Show OTAView", "Hide SystemTipsView",
// "Destroy RepairView"); a test may add what a call does by view name.
class RecordingViews : public coretest::FakeView {
 public:
  std::vector<std::string>* journal = nullptr;
  std::map<std::string, std::function<void()>> onShow, onHide, onDestroy;
  std::vector<std::string> calls;
  void Show(const std::string& name, const Args&) override { Note("Show " + name, onShow, name); }
  void Hide(const std::string& name) override { Note("Hide " + name, onHide, name); }
  void Destroy(const std::string& name) override { Note("Destroy " + name, onDestroy, name); }

 private:
  void Note(const std::string& line, std::map<std::string, std::function<void()>>& hooks, const std::string& name) {
    calls.push_back(line);
    if (journal) journal->push_back(line);
    auto it = hooks.find(name);
    if (it != hooks.end() && it->second) it->second();
  }
};

// A bus listener that notes every command it hears.
class BusRecorder : public IMessage {
 public:
  std::vector<std::string>* journal = nullptr;
  std::vector<int32_t> cmds;
  std::vector<Args> datas;
  void RecvMsg(int32_t cmd, const Args& data) override {
    cmds.push_back(cmd);
    datas.push_back(data);
    if (journal) journal->push_back("bus " + std::to_string(cmd));
  }
};

class UpdateTest : public restest::ResTest {
 protected:
  void SetUp() override {
    restest::ResTest::SetUp();
    ResetUpdate();
    engine::AttachWebToEngine();
    views = std::make_shared<RecordingViews>();
    views->journal = &journal;
    platform = std::make_shared<coretest::FakePlatform>();
    rootObject = std::make_shared<coretest::FakeRoot>();
    Services::SetView(views);
    Services::SetPlatform(platform);
    Services::SetRoot(rootObject);
    bus = std::make_shared<BusRecorder>();
    bus->journal = &journal;
    CheckVersionManager::SetLoadQueue({
        [this](const CheckVersionManager::ResourceList& list, CheckVersionManager::LoadCallBack cb,
               const std::string& progressId) {
          loaded.push_back(list);
          loadDone = std::move(cb);
          progressIds.push_back(progressId);
          journal.push_back("Load " + progressId);
        },
        [this](const std::shared_ptr<ResourceConfig>& rc) { waitLoaded.push_back(rc->id); },
    });
    FileUtils::WebPath = server.Url("/and/");
  }
  void TearDown() override {
    engine::WebDriver::ResetForTests();  // closes kept-alive connections before the server stops
    server.Stop();
    ResetUpdate();
    restest::ResTest::TearDown();
  }
  static void ResetUpdate() {
    CheckVersionManager::ResetForTests();
    CheckVersionManager::SetHttpSender(nullptr);
    CheckVersionManager::SetLoadQueue({});
    ResourceManager::ResetForTests();
    LanguageManager::ResetForTests();
    GlobalConstants::ResetForTests();
    engine::DeviceProfile::ResetForTests();
    FileUtils::WebPath.clear();
  }

  CheckVersionManager& cvm() { return CheckVersionManager::Instance(); }
  // Serves body at path (under the web root "/and/"), replacing an earlier body; nullopt
  // answers 500.
  void Serve(const std::string& path, std::optional<std::string> body) {
    std::lock_guard<std::mutex> lock(bodiesMutex_);
    if (!bodies_.count(path)) {
      server.Script("GET", "/and/" + path, [this, path](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> inner(bodiesMutex_);
        const auto& b = bodies_[path];
        if (b) res.set_content(*b, "text/plain");
        else res.status = 500;
      });
    }
    bodies_[path] = std::move(body);
  }
  size_t Requests(const std::string& path) const { return server.requestCount("/and/" + path); }
  // Listens on the bus for these commands.
  void Listen(std::initializer_list<int32_t> cmds) {
    for (int32_t c : cmds) Message::Instance().Add(c, bus);
  }
  // Runs frames until pred holds (bounded by FramesUntil).
  static bool Until(const std::function<bool()>& pred) { return engine::testing::FramesUntil(pred); }
  // A table line: id path extension resType size hash saveLevel code.
  static std::string Line(const std::string& id, const std::string& path, int64_t size, const std::string& hash,
                          int save = 0, int code = 0, const std::string& ext = ".ab", int resType = 1) {
    return id + " " + path + " " + ext + " " + std::to_string(resType) + " " + std::to_string(size) + " " + hash +
           " " + std::to_string(save) + " " + std::to_string(code) + "\n";
  }
  static std::shared_ptr<ResourceConfig> Registered(const std::string& line) {
    auto rc = ResourceConfig::CreateRC(line);
    ResourceManager::Instance().Add(rc);
    return rc;
  }
  static std::vector<std::string> Ids(const CheckVersionManager::ResourceList& list) {
    std::vector<std::string> ids;
    for (const auto& rc : list) ids.push_back(rc->id);
    return ids;
  }

  std::mutex bodiesMutex_;
  std::map<std::string, std::optional<std::string>> bodies_;
  engine::testing::TestHttpServer server;
  std::vector<std::string> journal;
  std::shared_ptr<RecordingViews> views;
  std::shared_ptr<coretest::FakePlatform> platform;
  std::shared_ptr<coretest::FakeRoot> rootObject;
  std::shared_ptr<BusRecorder> bus;
  std::vector<CheckVersionManager::ResourceList> loaded;
  std::vector<std::string> progressIds, waitLoaded;
  CheckVersionManager::LoadCallBack loadDone;
};

}  // namespace updatetest
