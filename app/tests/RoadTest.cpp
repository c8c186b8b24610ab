// The whole road of the client against the development server in process: the demo package
// starts, logs in at the login service, checks its asset version against the content service,
// pings and connects the game server, loads the start-up resource groups, starts Lua and
// enters the home scene. Each case runs the real client (RunClient) with the server list's
// entry pointing at the in-process server; the GM steps and funnel events are read from the
// server's report endpoints, the bus commands from a listener on the bus, and the timeline
// is searched for secrets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "fx/AniPlayManager.h"
#include "fx/AnimationManager.h"
#include "fx/AudioManager.h"
#include "fx/ParticleManager.h"
#include "fx/ShaderManager.h"
#include "fx/SimpleAnimation.h"
#include "engine/render/Renderer.h"
#include "fx/SoundManager.h"
#include "fx/MeshBuilders.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "fx/TimelinePlayer.h"
#include "fx/VideoPlayerCtr.h"
#include "app/Client.h"
#include "app/ClientOptions.h"
#include "app/SceneOrderCondition.h"
#include "app/tests/ResetClientProcess.h"
#include "core/Global.h"
#include "core/Message.h"
#include "core/Services.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SceneManager.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/render/Texture.h"
#include "engine/widgets/UITexture.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/testing/AllocationCounter.h"
#include "engine/testing/RunProgram.h"
#include "platform/AndroidPlatformTool.h"
#include "platform/HalcykInterface.h"
#include "platform/LocalNotifactionManager.h"
#include "platform/PlatformManager.h"
#include "engine/web/PingFactory.h"
#include "resources/update/GlobalConstants.h"
#include "shell/game/Game.h"
#include "shell/game/GameParts.h"
#include "shell/fsm/ChangeSceneManager.h"
#include "shell/login/ServerMgr.h"
#include "app/tests/DemoServerList.h"
#include "engine/widgets/UILabel.h"
#include "shell/views/loading/LoadingOneButtonConfirmView.h"
#include "shell/views/notice/LoginNoticeView.h"
#include "ui/UIManager.h"
#include "core/ConfigManager.h"
#include "core/DatabaseManager.h"
#include "core/LanguageManager.h"
#include "core/TimerManager.h"
#include "net/Client.h"
#include "net/ConnectServerManager.h"
#include "net/HttpManager.h"
#include "net/NetServices.h"
#include "net/WaitManager.h"
#include "resources/LoadManager.h"
#include "resources/PoolManager.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcesManager.h"
#include "resources/update/GameUpdateManager.h"
#include "scripting/hotfix/HotFixManager.h"
#include "scripting/lua/LuaManager.h"
#include "scripting/lua/LuaProto.h"
#include "scripting/lua/LuaUtils.h"
#include "scenes/TargetCameras.h"
#include "ui/widgets2/DynamicFontTextureRebuildTracker.h"
#include "tools/devserver/ContentService.h"
#include "tools/devserver/DevServer.h"
#include "tools/devserver/GameService.h"
#include "tools/devserver/LoginService.h"
#include "tools/devserver/ReportService.h"

namespace fs = std::filesystem;
using devserver::ReportService;

namespace {

// Compares the region (x, y, w, h; bottom-left origin) of a picture with the reference PNG
// `name` of the tests' data within 8 per channel; GAMECORE_RASTER_WRITE_REFERENCES=1 writes
// the reference instead.
void CompareRegionWithReference(const engine::Texture2D& pic, const std::string& name, int x, int y, int w, int h) {
  engine::Texture2D region(w, h);
  region.SetPixels(pic.GetPixels(x, y, w, h));
  const fs::path ref = fs::path(GAMECORE_CAPTURE_REFERENCES) / name;
  if (const char* wr = std::getenv("GAMECORE_RASTER_WRITE_REFERENCES"); wr && std::string(wr) == "1") {
    const auto png = region.EncodeToPNG();
    std::ofstream(ref, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return;
  }
  std::ifstream in(ref, std::ios::binary);
  ASSERT_TRUE(in) << "no reference " << ref;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::Texture2D expected(1, 1);
  ASSERT_TRUE(expected.LoadImage(bytes));
  ASSERT_EQ(expected.width(), w);
  ASSERT_EQ(expected.height(), h);
  int worst = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const auto a = region.GetPixel32(i, j), b = expected.GetPixel32(i, j);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  EXPECT_LE(worst, 8) << name << " differs from its reference";
}

// A ping that answers after `ms` milliseconds of game time, or never (ms < 0).
class TablePing : public engine::IPing {
 public:
  TablePing(std::string ip, int ms) : ip_(std::move(ip)), ms_(ms), start_(engine::Time::timeAsDouble()) {}
  bool isDone() const override { return ms_ >= 0 && (engine::Time::timeAsDouble() - start_) * 1000.0 >= ms_; }
  int time() const override { return isDone() ? ms_ : -1; }
  const std::string& ip() const override { return ip_; }
  void DestroyPing() override {}

 private:
  std::string ip_;
  int ms_;
  double start_;
};

// Every ping answers after `ms` milliseconds of game time (never when ms < 0).
void PingsAnswerAfter(int ms) {
  engine::SetPingFactory([ms](const std::string& ip) { return std::make_unique<TablePing>(ip, ms); });
}

// The bus commands the road is checked for: the maintenance end time, the loading view's
// switch, the re-login tag, the player login, the scene change start and the repair.
constexpr int32_t kBusIds[] = {1095, 1098, 1203, 6101, 1007, 1024};

// Records the bus commands of the road, in order.
class BusRecorder : public IMessage {
 public:
  void RecvMsg(int32_t cmd, const Args&) override { ids.push_back(cmd); }
  std::vector<int32_t> ids;
};

// The development server with the content, login, report and game services.
class Server {
 public:
  explicit Server(const devserver::LoginSwitches& switches, int32_t assetVersion) : http_(log_) {
    auto content = std::make_unique<devserver::ContentService>(GAMECORE_DEMO_SERVER);
    auto reports = std::make_unique<ReportService>();
    reports_ = reports.get();
    auto game = std::make_unique<devserver::GameService>(log_, 0);
    if (game->Listen() < 0) throw std::runtime_error("the game server cannot listen");
    devserver::LoginSettings settings;
    settings.gamePort = game->port();
    settings.assetVersion = assetVersion;
    auto login = std::make_unique<devserver::LoginService>(log_, settings, switches);
    login_ = login.get();
    http_.Add(std::move(content));
    http_.Add(std::move(reports));
    http_.Add(std::move(login));
    http_.AddListener(std::move(game));
    if (http_.Bind(0) < 0) throw std::runtime_error("the development server cannot listen");
    runner_ = std::thread([this] { http_.Run(); });
  }
  ~Server() {
    http_.Stop();
    runner_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(http_.port()) + path; }
  std::string root() const { return Url("/"); }
  std::vector<ReportService::Record> records(ReportService::Kind k) const { return reports_->records(k); }
  devserver::LoginService& login() { return *login_; }
  std::string log() const { return log_.str(); }

 private:
  std::ostringstream log_;
  devserver::DevServer http_;
  ReportService* reports_ = nullptr;
  devserver::LoginService* login_ = nullptr;
  std::thread runner_;
};

struct RoadRun {
  app::RunSummary summary;
  std::string timeline;
  std::string errors;
};

class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() / ("road_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(data_);
    ResetProcess();
    PingsAnswerAfter(20);
  }
  void TearDown() override {
    ResetProcess();
    engine::SetPingFactory(nullptr);
    fs::remove_all(data_);
  }

  // The client's data folder: the parent's when this process runs one start for it.
  std::string DataFolder() const {
    const char* shared = std::getenv("ROAD_TEST_DATA");
    return shared ? std::string(shared) : (data_ / "data").string();
  }

  // One start of the client in a process of its own (a new process of the client, with
  // nothing left from an earlier start but its data folder), against `server`.
  static engine::testing::ProgramResult StartInOwnProcess(const Server& server, const fs::path& data) {
    ::setenv("ROAD_TEST_SERVER", server.root().c_str(), 1);
    ::setenv("ROAD_TEST_DATA", data.string().c_str(), 1);
    auto r = engine::testing::RunProgram(fs::read_symlink("/proc/self/exe").string(),
                                         {"--gtest_filter=RoadTest.DISABLED_OneStartForTheParent",
                                          "--gtest_also_run_disabled_tests"},
                                         120000);
    ::unsetenv("ROAD_TEST_SERVER");
    ::unsetenv("ROAD_TEST_DATA");
    return r;
  }

  // What a new process of the client starts with: the engine's statics and every manager a run
  // of the road sets, so that a case run after another in the same process does not meet the
  // last run's views (destroyed with the old world), connection, Lua state or managers.
  static void ResetProcess() {
    apptest::ResetClientProcess();
    engine::AssetBundle::ResetForTests();
    engine::Resources::ResetForTests();
    engine::SceneLoader::ResetForTests();
    Game::ResetForTests();
    ServerMgr::ResetForTests();
    UIManager::ResetForTests();
    ChangeSceneManager::ResetForTests();
    DynamicFontTextureRebuildTracker::ResetForTests();
    LuaManager::ResetForTests();
    LuaUtils::ResetForTests();
    LuaProto::ResetForTests();
    HotFixManager::ResetForTests();
    ConnectServerManager::ResetForTests();
    ::Client::ResetForTests();
    HttpManager::ResetForTests();
    HttpRequestManager::ResetForTests();
    WaitManager::ResetForTests();
    NetServices::ResetForTests();
    ResourcesManager::ResetForTests();
    ResourceManager::ResetForTests();
    LoadManager::ResetForTests();
    PoolManager::ResetForTests();
    GameUpdateManager::ResetForTests();
    GlobalConstants::ResetForTests();
    HalcykInterface::ResetForTests();
    LanguageManager::ResetForTests();
    ConfigManager::ResetForTests();
    TimerManager::ResetForTests();
    DatabaseManager::ResetForTests();
    Global::ResetForTests();
    Services::ResetForTests();
    Message::Instance().ResetForTests();
    // The effects and platform managers are process singletons too: a run's sounds, effects
    // and timed animations (a tip's, still asked for its end pose every frame) must not reach
    // the next run.
    SoundManager::ResetForTests();
    ParticleManager::ResetForTests();
    AniPlayManager::ResetForTests();
    AnimationManager::ResetForTests();
    AudioManager::ResetForTests();
    ShaderManager::ResetForTests();
    ShaderMgr::ResetForTests();
    PlatformManager::ResetForTests();
    LocalNotifactionManager::ResetForTests();
    AndroidPlatformTool::ResetForTests();
    TimelinePlayer::ResetForTests();
    VideoPlayerCtr::ResetForTests();
  }

  static bool InHome() { return engine::SceneManager::GetActiveScene().name == "Home"; }
  static bool Shown(const char* view) { return Services::View().IsShow(view); }
  // Whether the login notice is shown; then whether its countdown runs (the maintenance mode)
  // and the store address it opens (the forced-update mode).
  static bool NoticeShown(bool* counting, std::string* url) {
    auto view = std::dynamic_pointer_cast<LoginNoticeView>(UIManager::Instance().GetView("LoginNoticeView"));
    if (!Shown("LoginNoticeView") || !view) return false;
    if (counting) *counting = view->timeGo && view->timeGo->activeSelf();
    if (url) *url = view->forceUpdateUrl;
    return true;
  }

  // One start of the client on the demo package. The run ends half a second after `done`
  // holds and every queued telemetry record and GM step log has gone out, or after `frames`.
  RoadRun Run(Server& server, std::function<bool()> done = InHome, long frames = 600) {
    RoadRun r = Run(server.root(), std::move(done), frames);
    ExpectNoSecrets(server.log());
    return r;
  }
  RoadRun Run(const std::string& base, std::function<bool()> done = InHome, long frames = 600) {
    apptest::PointServerListAt(base);
    auto settled = std::make_shared<int>(0);
    app::StopConditions::Register("road-settled", "road-settled: the road reached its end, reports posted",
                                  [settled, done](const std::string&) {
                                    Game* game = Game::Instance();
                                    auto* reports = game ? dynamic_cast<GameReports*>(&game->reports()) : nullptr;
                                    const bool drained = reports && reports->telemetry.LogQueue().empty() &&
                                                         reports->telemetry.GMLogCache().empty();
                                    // `done` sees every frame (it may track phases).
                                    const bool reached = done();
                                    if (!drained || !reached) {
                                      *settled = 0;
                                      return false;
                                    }
                                    return ++*settled >= 15;
                                  });
    auto bus = std::make_shared<BusRecorder>();
    for (int32_t cmd : kBusIds) Message::Instance().Add(cmd, bus);
    app::ClientOptions o;
    o.packageFolder = GAMECORE_DEMO_PACKAGE;
    o.dataFolder = DataFolder();
    // Real time: the loopback servers' threads and the client's time-outs share one clock.
    o.fixedStep = 0;
    o.frames = frames;
    o.until = {"road-settled"};
    o.capture = capture_;
    o.captureWidth = captureWidth_;
    o.captureHeight = captureHeight_;
    o.logLevel = logLevel_;
    o.inputScript = inputScript_;
    std::ostringstream out, err;
    RoadRun r;
    r.summary = app::RunClient(o, out, err);
    r.timeline = out.str();
    r.errors = err.str();
    busIds_ = bus->ids;
    for (int32_t cmd : kBusIds) Message::Instance().Remove(cmd, bus.get());
    ExpectNoSecrets(r.timeline);
    return r;
  }

  // No log line holds the session token, the game server's session key, the SDK's login
  // signature or the developer signature.
  static void ExpectNoSecrets(const std::string& text) {
    const std::pair<const char*, std::string> secrets[] = {{"token", Global::ssoServerToken},
                                                           {"session key", Global::sessionId},
                                                           {"SDK signature", HalcykInterface::halcykSign},
                                                           {"developer signature", Global::SignEncode}};
    for (const auto& [what, value] : secrets)
      if (value.size() >= 4) {
        EXPECT_EQ(text.find(value), std::string::npos) << what << " logged";
      }
  }

  // The timeline's error-level lines (errors, exceptions and failed assertions), one per line.
  static std::string ErrorLines(const std::string& timeline) {
    std::istringstream in(timeline);
    std::string line, found;
    while (std::getline(in, line)) {
      const size_t end = line.find("] ");
      if (end == std::string::npos) continue;
      const std::string level = line.substr(end + 2, line.find(' ', end + 2) - (end + 2));
      if (level == "Error" || level == "Exception" || level == "Assert") found += line + "\n";
    }
    return found;
  }
  // The run logged nothing at error level; the failure lists what it logged.
  static void ExpectNoErrors(const RoadRun& r) {
    EXPECT_EQ(r.summary.errors, 0u) << ErrorLines(r.timeline);
  }

  // The funnel events (telemetry "eventKey" values) posted, in order.
  static std::vector<std::string> Funnel(const Server& server) {
    std::vector<std::string> keys;
    for (const auto& rec : server.records(ReportService::Kind::Telemetry))
      if (rec.body.contains("eventKey") && rec.body["eventKey"].is_string()) keys.push_back(rec.body["eventKey"]);
    return keys;
  }
  // The GM step ids posted.
  static std::set<int32_t> GMSteps(const Server& server) {
    std::set<int32_t> ids;
    for (const auto& rec : server.records(ReportService::Kind::GM))
      if (rec.body.contains("logId") && rec.body["logId"].is_number_integer()) ids.insert(rec.body["logId"].get<int32_t>());
    return ids;
  }
  // Whether `want` appears in `seq` in this order (other entries may stand between).
  template <class T>
  static bool InOrder(const std::vector<T>& seq, const std::vector<T>& want) {
    size_t i = 0;
    for (const auto& s : seq)
      if (i < want.size() && s == want[i]) ++i;
    return i == want.size();
  }
  static std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += e + " ";
    return s;
  }

  fs::path data_;
  std::vector<int32_t> busIds_;
  // --capture and --capture-size of the runs.
  std::string capture_;
  int captureWidth_ = 0, captureHeight_ = 0;
  std::string logLevel_ = "info";
  std::string inputScript_;  // --input
};

}  // namespace

// Fresh install: the login reply's asset version is newer than the package's, so the bundle
// update runs before the connect; the home scene is entered once the player logged in. The
// second start finds the update done and the first-run mark set.
TEST_F(RoadTest, FreshInstallUpdatesThenSecondStartHasNothingToUpdate) {
  Server server({}, 2);
  // The engine's own ping, as scripts/demo runs it (without ICMP: a TCP connect to the game
  // server's host).
  engine::SetPingFactory(nullptr);
  // The root object carries its scene-change sequencer and the font tracker once started.
  bool rootComponents = false;
  // At home the loading music goes on playing (its object lives under the root object).
  bool musicPlays = false;
  RoadRun first = Run(server, [&] {
    if (!InHome()) return false;
    Game* game = Game::Instance();
    rootComponents = game && game->gameObject()->GetComponent<ChangeSceneManager>() &&
                     game->gameObject()->GetComponent<DynamicFontTextureRebuildTracker>();
    musicPlays = false;
    for (const auto& e : SoundManager::Instance().sounds()) {
      auto source = e->source.lock();
      if (e->type == SoundType::Music && !e->isRemove && source && source->isPlaying()) musicPlays = true;
    }
    return true;
  });
  ASSERT_EQ(first.summary.exitCode, 0) << first.errors << first.timeline;
  EXPECT_TRUE(rootComponents);
  EXPECT_TRUE(musicPlays) << first.timeline;
  // The device rating and the shader warm-up ran at start-up.
  EXPECT_NE(first.timeline.find("set quality medium"), std::string::npos) << first.timeline;
  EXPECT_NE(first.timeline.find("******warmup shader hold"), std::string::npos) << first.timeline;
  ASSERT_EQ(first.summary.stopReason, "road-settled") << first.timeline << server.log();
  // The demo content holds everything the road asks for: no error from start-up to home.
  ExpectNoErrors(first);
  std::vector<std::string> funnel = Funnel(server);
  // After "needres_try_connect" the game-server login and the "NeedRes" group run side by
  // side; whichever ends last enters the castle.
  EXPECT_TRUE(InOrder(funnel, {"start_game", "start_cg", "end_gamebase", "end_gameconfig", "end_resourceconfig",
                               "login_sdk", "success_sdk", "login_doorserver", "start_resgroup", "end_resgroup",
                               "end_manifest", "end_initres", "needres_try_connect", "game_start_connect",
                               "auth_response", "player_login", "enter_castle"}))
      << Join(funnel);
  EXPECT_TRUE(InOrder(funnel, {"needres_try_connect", "end_needres", "end_update", "enter_castle"})) << Join(funnel);
  std::set<int32_t> gm = GMSteps(server);
  // Start-up, SDK login, login reply, update start and end, the resource groups, the game
  // start and the home scene's load.
  for (int32_t id : {101003, 101004, 101005, 101011, 101015, 101016, 101020, 101023, 101026, 101027, 101028, 101029,
                     101030, 101031, 102003, 102004, 102007})
    EXPECT_TRUE(gm.count(id)) << id;
  EXPECT_FALSE(gm.count(101019)) << "the login request failed";
  EXPECT_TRUE(InOrder(busIds_, {6101, 1007})) << first.timeline;
  EXPECT_NE(first.timeline.find("DoString LuaMain"), std::string::npos) << "Lua did not start";
  EXPECT_NE(first.timeline.find("AuthResponse"), std::string::npos) << "no game-server auth";

  const size_t gmBefore = server.records(ReportService::Kind::GM).size();
  const size_t telemetryBefore = server.records(ReportService::Kind::Telemetry).size();
  // The first start saved its preferences and version record when it quit; a new process
  // starts on them.
  ResetProcess();
  auto second = StartInOwnProcess(server, data_ / "data");
  ASSERT_EQ(second.status, 0) << second.out << second.err << server.log();
  std::set<int32_t> gm2;
  auto gmRecords = server.records(ReportService::Kind::GM);
  for (size_t i = gmBefore; i < gmRecords.size(); ++i) gm2.insert(gmRecords[i].body["logId"].get<int32_t>());
  EXPECT_FALSE(gm2.count(101023)) << "a second update";
  EXPECT_FALSE(gm2.count(101003)) << "a second first run";
  EXPECT_TRUE(gm2.count(101016) && gm2.count(102007));
  std::vector<std::string> funnel2;
  auto telemetry = server.records(ReportService::Kind::Telemetry);
  for (size_t i = telemetryBefore; i < telemetry.size(); ++i) funnel2.push_back(telemetry[i].body["eventKey"]);
  EXPECT_TRUE(InOrder(funnel2, {"start_game", "end_gamebase", "game_start_connect", "enter_castle"})) << Join(funnel2);
  EXPECT_EQ(std::count(funnel2.begin(), funnel2.end(), "start_cg"), 0);
  EXPECT_EQ(server.log().find("GET /100/android/assetbundles/assets/resource/lua/gamelua.ab", server.log().rfind("login: auth")),
            std::string::npos)
      << "the second start downloaded again";
}

// The demo view's round at Home (the demo's LuaMain and UIDemoView): it is shown over a
// blurred background, hidden while the capture of what lies beneath is taken, back on that
// capture, and closed 30 frames later.
struct DemoViewRound {
  bool back = false;    // seen active again, its blur widget showing the capture
  int captureWidth = 0, captureHeight = 0, screenWidth = 0, screenHeight = 0, widgetWidth = 0, widgetHeight = 0;
  bool closed = false;  // hidden again after it came back
  int temporariesLeft = -1;  // render-texture temporaries in use once it closed
  // Called every frame; true once the round is over.
  bool Step() {
    if (closed) return true;
    const bool shown = Services::View().IsShow("UIDemoView");
    if (!back) {
      auto go = engine::GameObject::Find("uidemoview");
      auto blur = go ? go->transform()->Find("Blur") : nullptr;
      auto widget = blur ? blur->gameObject()->GetComponent<engine::UITexture>() : nullptr;
      if (shown && widget && widget->mainTexture()) {
        back = true;
        captureWidth = widget->mainTexture()->width();
        captureHeight = widget->mainTexture()->height();
        screenWidth = engine::Screen::width();
        screenHeight = engine::Screen::height();
        widgetWidth = widget->width();
        widgetHeight = widget->height();
      }
    } else if (!shown) {
      closed = true;
      temporariesLeft = engine::RenderTexture::temporaryInUseCount();
    }
    return closed;
  }
};

TEST_F(RoadTest, TheDemoViewComesBackAtHomeOnItsBlurredCapture) {
  Server server({}, 1);
  auto round = std::make_shared<DemoViewRound>();
  RoadRun r = Run(server, [round] { return InHome() && round->Step(); });
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline;
  EXPECT_TRUE(round->back) << r.timeline;
  // The capture has the screen's size: the demo device has 6000 MB, so it is not halved (its
  // medium quality renders at 0.6 of the 1080 x 1920 design size). The widget spans the design
  // size plus 2.
  EXPECT_EQ(round->captureWidth, round->screenWidth);
  EXPECT_EQ(round->captureHeight, round->screenHeight);
  EXPECT_EQ(round->screenWidth, 648);
  EXPECT_EQ(round->screenHeight, 1152);
  EXPECT_EQ(round->widgetWidth, 1082);
  EXPECT_EQ(round->widgetHeight, 1922);
  EXPECT_TRUE(round->closed);
  EXPECT_EQ(round->temporariesLeft, 0);
  EXPECT_EQ(engine::RenderTexture::temporaryInUseCount(), 0);
  ExpectNoErrors(r);
}

// The picture of the last frame at Home drawn at 270 x 480 (--capture, --capture-size): the
// picture has the asked size, and the region where the loading view's texts stood is the UI
// camera's frame without it (compared with its reviewed reference).
constexpr int kTextRegion[4] = {0, 0, 270, 160};
TEST_F(RoadTest, CaptureAtHomeShowsTheHomeFrame) {
  Server server({}, 1);
  capture_ = (data_ / "home.png").string();
  captureWidth_ = 270;
  captureHeight_ = 480;
  // The frame after the demo view's round.
  auto round = std::make_shared<DemoViewRound>();
  RoadRun r = Run(server, [round] { return InHome() && round->Step(); });
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline;
  EXPECT_NE(r.timeline.find("capture: " + capture_ + " (270x480)"), std::string::npos) << r.timeline;
  std::ifstream in(capture_, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::Texture2D shot(1, 1);
  ASSERT_TRUE(shot.LoadImage(bytes)) << capture_;
  ASSERT_EQ(shot.width(), 270);
  ASSERT_EQ(shot.height(), 480);
  fs::create_directories(GAMECORE_CAPTURE_OUT);
  fs::copy_file(capture_, fs::path(GAMECORE_CAPTURE_OUT) / "home_270x480.png", fs::copy_options::overwrite_existing);
  CompareRegionWithReference(shot, "home_texts_region.png", kTextRegion[0], kTextRegion[1], kTextRegion[2], kTextRegion[3]);
}

// At Home the demo's Lua walks a soldier of the sprite sheet "army" (a SpriteAtlas data asset
// and its texture, loaded with the home scene's resources): the AnimationManager ticks it, and
// its renderer shows the frames of the sequence one after another.
TEST_F(RoadTest, HomeWalksTheSpriteSheetSoldier) {
  Server server({}, 1);
  auto shown = std::make_shared<std::vector<std::string>>();
  RoadRun r = Run(server, [shown] {
    if (!InHome()) return false;
    const auto& list = AnimationManager::Instance().aniList;
    if (list.empty()) return false;
    auto renderer = list.front()->mRenderer.lock();
    auto sprite = renderer ? renderer->sprite() : nullptr;
    if (sprite && (shown->empty() || shown->back() != sprite->name())) shown->push_back(sprite->name());
    return shown->size() >= 5;
  });
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline;
  ASSERT_GE(shown->size(), 5u) << r.timeline;
  // Frames in sequence order, looping (the start frame is the first).
  const std::vector<std::string> cycle{"walk_0", "walk_1", "walk_2", "walk_3"};
  auto at = std::find(cycle.begin(), cycle.end(), shown->front());
  ASSERT_NE(at, cycle.end()) << shown->front();
  for (size_t i = 0; i < shown->size(); ++i)
    EXPECT_EQ((*shown)[i], cycle[(static_cast<size_t>(at - cycle.begin()) + i) % cycle.size()]) << i;
  auto a = AnimationManager::Instance().aniList.front();
  EXPECT_EQ(a->ID(), "army");
  EXPECT_TRUE(a->isPlay);
  EXPECT_EQ(a->mRenderer.lock()->sortingLayerName, "Animation");
  ExpectNoErrors(r);
}

// Idling at Home allocates (almost) nothing: once the road reached Home and every report went
// out, the heap allocations of each of the next frames are counted (engine_alloc_counter);
// only work on its own schedule (a heartbeat, a report pass) may allocate, and little. The
// figure is printed with the frames that allocated most.
// The figure is one of a client process, so the case measures in a process of its own: run
// after other cases in one process it would count what their runs left behind.
TEST_F(RoadTest, IdleFramesAtHomeAllocateAlmostNothing) {
  if (!std::getenv("ROAD_TEST_IDLE_CHILD")) {
    ::setenv("ROAD_TEST_IDLE_CHILD", "1", 1);
    auto child = engine::testing::RunProgram(fs::read_symlink("/proc/self/exe").string(),
                                             {"--gtest_filter=RoadTest.IdleFramesAtHomeAllocateAlmostNothing"}, 300000);
    ::unsetenv("ROAD_TEST_IDLE_CHILD");
    std::printf("%s", child.out.c_str());
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    return;
  }
  constexpr long kWarmUp = 150, kIdle = 3000;
  constexpr double kGoal = 0.05;  // allocations per frame on average
  struct Probe {
    long settledFrames = 0, idle = 0;
    uint64_t last = 0, total = 0;
    std::array<std::pair<long, uint64_t>, 8> worst{};
  };
  auto probe = std::make_shared<Probe>();
  auto round = std::make_shared<DemoViewRound>();  // idle once the demo view's round is over
  Server server({}, 1);
  RoadRun r = Run(
      server,
      [probe, round] {
        const uint64_t now = engine::testing::AllocationCount();
        Game* game = Game::Instance();
        auto* reports = game ? dynamic_cast<GameReports*>(&game->reports()) : nullptr;
        const bool settled = InHome() && round->Step() && reports && reports->telemetry.LogQueue().empty() &&
                             reports->telemetry.GMLogCache().empty();
        if (!settled) {
          probe->settledFrames = 0;
        } else if (++probe->settledFrames > kWarmUp && probe->idle < kIdle) {
          const uint64_t d = now - probe->last;
          probe->total += d;
          ++probe->idle;
          auto least = std::min_element(probe->worst.begin(), probe->worst.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
          if (d > least->second) *least = {probe->idle, d};
        }
        probe->last = engine::testing::AllocationCount();
        return probe->idle >= kIdle;
      },
      kIdle * 4);
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline;
  ASSERT_EQ(probe->idle, kIdle);
  const double perFrame = static_cast<double>(probe->total) / static_cast<double>(kIdle);
  std::string worst;
  for (const auto& [frame, n] : probe->worst)
    if (n) worst += " frame " + std::to_string(frame) + ": " + std::to_string(n);
  std::printf("Home idle: %.3f allocations per frame over %ld frames (goal <= %.2f);%s\n", perFrame, kIdle, kGoal,
              worst.c_str());
  EXPECT_LE(perFrame, kGoal) << worst;
}

// One start of the client for a parent test that runs the servers (see StartInOwnProcess);
// skipped when run on its own.
TEST_F(RoadTest, DISABLED_OneStartForTheParent) {
  const char* base = std::getenv("ROAD_TEST_SERVER");
  if (!base || !std::getenv("ROAD_TEST_DATA")) GTEST_SKIP() << "run by a parent test";
  PingsAnswerAfter(20);
  RoadRun r = Run(std::string(base));
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline;
  ExpectNoErrors(r);
}

// Maintenance: code "201" shows the login notice in its maintenance mode once, sends the end
// time on the bus, and nothing connects.
TEST_F(RoadTest, MaintenanceShowsTheNoticeAndNeverConnects) {
  devserver::LoginSwitches sw;
  sw.maintenance = true;
  Server server(sw, 1);
  bool counting = false;
  RoadRun r = Run(server, [&] { return NoticeShown(&counting, nullptr); }, 300);
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
  // The maintenance mode: the countdown is shown, its end time comes from bus 1095.
  EXPECT_TRUE(counting) << r.timeline;
  EXPECT_TRUE(InOrder(busIds_, {1095})) << r.timeline;
  EXPECT_TRUE(GMSteps(server).count(101018));
  std::vector<std::string> funnel = Funnel(server);
  EXPECT_EQ(std::count(funnel.begin(), funnel.end(), "game_start_connect"), 0) << Join(funnel);
  EXPECT_EQ(r.timeline.find("SSOLoginAuthRequest"), std::string::npos);
}

// Forced update: a newer client version in the reply shows the notice in its update mode with
// the store address, whatever the code, and nothing connects.
TEST_F(RoadTest, ForcedUpdateShowsTheStoreNotice) {
  devserver::LoginSwitches sw;
  sw.forceUpdate = "200";
  Server server(sw, 1);
  bool counting = true;
  std::string url;
  RoadRun r = Run(server, [&] { return NoticeShown(&counting, &url); }, 300);
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
  EXPECT_FALSE(counting);
  EXPECT_EQ(url, "https://store.example/app") << r.timeline;
  std::vector<std::string> funnel = Funnel(server);
  EXPECT_EQ(std::count(funnel.begin(), funnel.end(), "game_start_connect"), 0) << Join(funnel);
  EXPECT_EQ(r.timeline.find("SSOLoginAuthRequest"), std::string::npos);
}

// A login notice: the reply's notice is shown in the language the client asked in, with the
// server's title and text, and the road waits for the player.
TEST_F(RoadTest, LoginNoticeShowsTheServersText) {
  devserver::LoginSwitches sw;
  sw.notice = true;
  Server server(sw, 1);
  std::string title, text;
  bool okButton = false;
  RoadRun r = Run(server, [&] {
    auto view = std::dynamic_pointer_cast<LoginNoticeView>(UIManager::Instance().GetView("LoginNoticeView"));
    if (!NoticeShown(nullptr, nullptr) || !view->titleLabel || !view->contentLabel) return false;
    title = view->titleLabel->text();
    text = view->contentLabel->text();
    okButton = view->oKBtnGo && view->oKBtnGo->activeSelf();
    return true;
  }, 300);
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
  EXPECT_TRUE(okButton);
  EXPECT_EQ(title, "Welcome") << r.timeline;
  EXPECT_EQ(text, "The development server is up.") << r.timeline;
  std::vector<std::string> funnel = Funnel(server);
  EXPECT_EQ(std::count(funnel.begin(), funnel.end(), "game_start_connect"), 0) << Join(funnel);
}

// A reply whose payload fails the checks takes nothing over: the failure dialog with its
// retry, no session, no connect.
TEST_F(RoadTest, BadLoginPayloadShowsTheRetryDialog) {
  devserver::LoginSwitches sw;
  sw.badPayload = true;
  Server server(sw, 1);
  std::string title;
  RoadRun r = Run(server, [&] {
    auto view = std::dynamic_pointer_cast<LoadingOneButtonConfirmView>(UIManager::Instance().GetView("LoadingOneButtonConfirmView"));
    if (!Shown("LoadingOneButtonConfirmView") || !view || !view->titleLabel) return false;
    title = view->titleLabel->text();
    return true;
  }, 300);
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
  EXPECT_FALSE(title.empty()) << r.timeline;
  EXPECT_EQ(Global::ssoPlayerId, 0);
  EXPECT_TRUE(Global::ssoServerToken.empty());
  EXPECT_EQ(r.timeline.find("SSOLoginAuthRequest"), std::string::npos);
}

// No game server answers the ping: after 20 polls a random address is taken, not saved, and
// the road goes on to the home scene.
TEST_F(RoadTest, NoPingAnswerTakesARandomServer) {
  PingsAnswerAfter(-1);
  Server server({}, 1);
  RoadRun r = Run(server);
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
  EXPECT_NE(r.timeline.find("都ping不同"), std::string::npos) << r.timeline;
  EXPECT_NE(r.timeline.find("全部失败，进入随机选服"), std::string::npos) << r.timeline;
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("loginIP"));
  std::vector<std::string> funnel = Funnel(server);
  EXPECT_TRUE(InOrder(funnel, {"PING", "game_start_connect", "enter_castle"})) << Join(funnel);
}

// A repair (bus 1024 from the home scene) clears the managers, destroys what the root object
// holds and runs the start-up again up to the home scene.
TEST_F(RoadTest, RepairFromHomeRunsTheRoadAgain) {
  Server server({}, 1);
  auto phase = std::make_shared<int>(0);
  RoadRun r = Run(server, [phase] {
    if (*phase == 0 && InHome()) {
      *phase = 1;
      Message::Instance().Send(1024, Args::Empty());
      return false;
    }
    if (*phase == 1 && !InHome()) *phase = 2;
    return *phase == 2 && InHome();
  }, 900);
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
  EXPECT_TRUE(InOrder(busIds_, {6101, 1024, 6101})) << r.timeline;
  std::vector<std::string> funnel = Funnel(server);
  EXPECT_TRUE(InOrder(funnel, {"end_gamebase", "enter_castle", "end_gamebase", "enter_castle"})) << Join(funnel);
  EXPECT_EQ(std::count(funnel.begin(), funnel.end(), "start_cg"), 1) << Join(funnel);
  // The second start-up connects only after its login reply named the game server.
  ExpectNoErrors(r);
}


// The demo's tour (examples/demo/tour.input and the demo Lua's counter): from Home into the
// world map, where the input script's drag touches the ground and Lua logs the hit, on to
// the level map, where the drag moves the camera and the spread zooms it in, and back home,
// with nothing logged at error level on the way.
TEST_F(RoadTest, TheTourGoesFromHomeIntoTheMapsAndBack) {
  Server server({}, 1);
  inputScript_ = GAMECORE_DEMO_TOUR;
  app::SceneOrder order;
  std::vector<int32_t> states;
  bool levelMapSeen = false;
  engine::Vector3 targetStart;
  float targetMoved = 0, distanceStart = 0, nearest = 0;
  double touchUps = 0;
  std::string lastHit;
  RoadRun r = Run(server, [&] {
    const int32_t state = Global::sceneFSM ? Global::sceneFSM->GetState() : 0;
    if (states.empty() || states.back() != state) states.push_back(state);
    if (engine::SceneManager::GetActiveScene().name == "LevelMap") {
      auto control = engine::Object::FindObjectOfType<LevelMapSceneCameraControl>();
      if (control && control->Target) {
        const engine::Vector3 at = control->Target->transform()->position();
        if (!levelMapSeen) {
          levelMapSeen = true;
          targetStart = at;
          distanceStart = nearest = control->Distance;
        }
        targetMoved = std::max(targetMoved, (at - targetStart).magnitude());
        nearest = std::min(nearest, control->Distance);
      }
    }
    if (auto host = LuaManager::InstancePtr(); host && host->IsLuaSystemOpen && host->Lua()) {
      const auto v = host->Lua()->doString("local t = LuaMain.tour return t.ups, t.lastHit or ''");
      touchUps = v[0].toDouble();
      lastHit = v[1].toString();
    }
    return order.Reached(engine::SceneManager::GetActiveScene().name, "Home,Map,LevelMap,Home");
  }, 2400);
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
  EXPECT_TRUE(InOrder(states, {2, 3, 10, 2})) << r.timeline;
  // The world map's scene touches reached Lua with the ground's collider.
  EXPECT_GE(touchUps, 1) << r.timeline;
  EXPECT_EQ(lastHit, "TouchCollider");
  // The drag moved the level-map camera's target (the camera follows it) and the spread
  // brought the camera nearer.
  ASSERT_TRUE(levelMapSeen) << r.timeline;
  EXPECT_GT(targetMoved, 5) << r.timeline;
  EXPECT_FLOAT_EQ(distanceStart, 35);
  EXPECT_LT(nearest, distanceStart);
  ExpectNoErrors(r);
}

// The demo's story timeline, driven from C++ at Home (Lua reaches it through the script facade
// later): loaded by name, it binds once, runs to its first target (the dialog clip releases by
// time), resumes into the pause clip, is skipped into its last second and hidden; its
// callbacks run, the hide sets Global::IsPlayTimeLine1, and nothing is logged at error level.
TEST_F(RoadTest, StoryTimelinePlaysAtHome) {
  Server server({}, 1);
  struct State {
    int phase = 0;
    std::set<const void*> directors;
    std::vector<float> calls;
    bool flagWhileBound = false;
  };
  auto st = std::make_shared<State>();
  RoadRun r = Run(server, [st] {
    if (!InHome()) return false;
    auto player = TimelinePlayer::Instance();
    auto d = player->_playableDirector.lock();
    if (d) {
      st->directors.insert(d.get());
      st->flagWhileBound = st->flagWhileBound || Global::IsPlayTimeLine1;
    }
    auto record = [st](float t) { st->calls.push_back(t); };
    switch (st->phase) {
      case 0:
        player->Play(TimelinePlayer::kStoryTimeline, record, 1.2f, false, nullptr, false);
        st->phase = 1;
        return false;
      case 1:
        if (st->calls.size() == 1) {
          player->Resume(-1, record, false);
          st->phase = 2;
        }
        return false;
      case 2:
        if (d && d->time() >= 1.5) {  // held by the pause clip
          player->SkipToTime(3.5f);
          st->phase = 3;
        }
        return false;
      default:
        return Global::IsPlayTimeLine1;
    }
  }, 1500);
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
  EXPECT_EQ(st->directors.size(), 1u);
  EXPECT_EQ(st->calls, (std::vector<float>{1.2f, 4}));
  EXPECT_FALSE(st->flagWhileBound);
  EXPECT_TRUE(Global::IsPlayTimeLine1);
  EXPECT_NE(r.timeline.find("PauseBehaviour OnGraphStart"), std::string::npos);
  ExpectNoErrors(r);
}

// A person driving the client taps what they see: each button of the road's dialogs is
// pressed by a tap of the input script at the centre of the rectangle the client prints for
// it at the debug log level. The tap goes through the input script loader (as --input does),
// scheduled for the frame after the button was found.
struct TapCase {
  const char* view;
  const char* button;
  bool showsAgain;         // the press starts the login again, which shows the view again
  const char* serverLine;  // what the press makes the server log, counted after the run
  size_t serverLines;
};

class RoadTapTest : public RoadTest {
 protected:
  // Runs the road with `switches` to the view, taps the button's printed centre and returns
  // the server's log once the press took effect.
  std::string TapButton(const devserver::LoginSwitches& switches, const TapCase& c) {
    logLevel_ = "debug";
    const fs::path script = data_ / "taps.txt";
    fs::create_directories(data_);
    Server server(switches, 1);
    int phase = 0;  // 0 waiting for the view, 1 tapped, 2 hidden, 3 done
    std::string tap;
    RoadRun r = Run(server, [&] {
      const bool shown = Shown(c.view);
      if (phase == 0 && shown) {
        for (const auto& b : app::ViewButtons(c.view)) {
          if (b.path != c.button) continue;
          EXPECT_EQ(b.coveredBy, "") << b.path;
          tap = std::to_string(std::lround(b.centreX())) + " " + std::to_string(std::lround(b.centreY()));
          std::ofstream(script) << "# the button's centre\nframe=" << engine::Time::frameCount() + 1 << " tap " << tap
                                << "\n";
          engine::Input::LoadScript(script.string());
          phase = 1;
        }
      } else if (phase == 1 && !shown) {
        phase = c.showsAgain ? 2 : 3;
      } else if (phase == 2 && shown) {
        phase = 3;
      }
      return phase == 3;
    }, 450);
    EXPECT_FALSE(tap.empty()) << "no button " << c.button << "\n" << r.timeline;
    EXPECT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
    // The client printed the rectangle the tap was aimed at.
    EXPECT_NE(r.timeline.find("button '" + std::string(c.view) + "/" + c.button + "' x "), std::string::npos)
        << r.timeline;
    EXPECT_NE(r.timeline.find(": tap " + tap), std::string::npos) << r.timeline;
    const std::string log = server.log();
    size_t lines = 0;
    for (size_t at = log.find(c.serverLine); at != std::string::npos; at = log.find(c.serverLine, at + 1)) ++lines;
    EXPECT_GE(lines, c.serverLines) << log;
    return log;
  }
};

// The login failure dialog's retry logs in again.
TEST_F(RoadTapTest, RetryButtonLogsInAgain) {
  devserver::LoginSwitches sw;
  sw.badPayload = true;
  TapButton(sw, {"LoadingOneButtonConfirmView", "content/BT_YES", true, "login: auth", 2});
}

// The maintenance notice's button starts the update check, and so the login, again.
TEST_F(RoadTapTest, MaintenanceButtonLogsInAgain) {
  devserver::LoginSwitches sw;
  sw.maintenance = true;
  TapButton(sw, {"LoginNoticeView", "BG/SP_BG/Time/BT_YES", true, "login: auth", 2});
}

// The agreement's button sends the confirmation and closes the notice.
TEST_F(RoadTapTest, AgreeButtonConfirmsTheAgreement) {
  devserver::LoginSwitches sw;
  sw.agreement = true;
  const std::string log = TapButton(sw, {"LoginNoticeView", "BG/SP_BG/BT_Agree", false, "login: confirm userId", 1});
  EXPECT_NE(log.find("agreementConfirm=true"), std::string::npos) << log;
}

// The login notice's continue closes it.
TEST_F(RoadTapTest, ContinueButtonClosesTheNotice) {
  devserver::LoginSwitches sw;
  sw.notice = true;
  TapButton(sw, {"LoginNoticeView", "BG/SP_BG/BT_OK", false, "login: auth", 1});
}

// A corrupt persistent code bundle (one changed byte in its code) is refused, set aside and
// replaced by the package's copy: the client still reaches the home scene with its game code
// running, and the corrupt copy is gone for the next start.
TEST_F(RoadTest, ACorruptPersistentCodeBundleIsSetAsideAndHomeIsReached) {
  const fs::path packageCopy =
      fs::path(GAMECORE_DEMO_PACKAGE) / "StreamingAssets/resource/android/assetbundles/assets/resource/lua/gamelua.ab";
  std::string bytes;
  {
    std::ifstream in(packageCopy, std::ios::binary);
    ASSERT_TRUE(in) << packageCopy;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 200u);
  const fs::path planted = fs::path(DataFolder()) / "android/assetbundles/assets/resource/lua/gamelua.ab";
  fs::create_directories(planted.parent_path());
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
  {
    std::ofstream out(planted, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  Server server({}, 1);
  RoadRun r = Run(server);
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
  EXPECT_NE(r.timeline.find("DoString LuaMain"), std::string::npos) << "the game code did not run";
  EXPECT_EQ(r.timeline.find("LuaMain.Update does not exist"), std::string::npos);
  EXPECT_EQ(r.timeline.find("加载成功 resource= GameLua"), r.timeline.rfind("加载成功 resource= GameLua")) << "loaded twice";
  EXPECT_NE(r.timeline.find("refused bundle " + planted.string() + " deleted"), std::string::npos) << r.timeline;
  EXPECT_FALSE(fs::exists(planted)) << "the corrupt copy stayed";
}

// At home the demo's Lua instantiates the waving flag template "AllianceFlag", loads the
// flag textures "MapAllianceFlagTex" and calls LuaUtils.SetAllianceFlag on the flag: its own
// material gets the "_FlagBgTex" the bundle's data holds for "Tex_AllianceFlag1". An ordinary
// load keeps only the object named like its resource, so that slot stays empty; all of it
// without an error line.
TEST_F(RoadTest, TheHomeFlagWavesAndLuaSetsItsAllianceFlag) {
  Server server({}, 1);
  bool waving = false;
  RoadRun r = Run(server, [&] {
    if (!InHome()) return false;
    auto go = engine::GameObject::Find("AllianceFlag(Clone)");
    auto flag = go ? go->GetComponent<FlagWave>() : nullptr;
    auto renderer = go ? go->GetComponent<engine::MeshRenderer>() : nullptr;
    if (!flag || !renderer || !renderer->sharedMaterial()) return false;
    auto mesh = go->GetComponent<engine::MeshFilter>()->sharedMesh();
    waving = mesh && mesh->vertexCount() == 22 && mesh->vertices()[0].y != 0;
    // SetFlag works on the flag's own material.
    return renderer->hasInstanceMaterial() && !renderer->sharedMaterial()->GetTexture("_FlagBgTex");
  });
  ASSERT_EQ(r.summary.stopReason, "road-settled") << r.timeline << server.log();
  EXPECT_TRUE(waving);
  EXPECT_NE(r.timeline.find("Loading:MapAllianceFlagTex"), std::string::npos);
  ExpectNoErrors(r);
}
