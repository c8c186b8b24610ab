/*
 * Gives each test a Lua host whose sources travel a full round trip: file texts become one data
 * asset in a bundle, which is scrambled with a fixed key, written to a temporary directory,
 * decrypted again and handed out by a fake registry. SetUp installs the registry, root and key
 * that AddBundle and Start rely on, and Start registers the bundles before it initialises the
 * manager. Log messages are recorded from the end of SetUp until TearDown begins.
 */
#pragma once
// Fixture of the script-host tests: a clean engine, core and Lua host; a resource registry
// whose Lua source bundles are real scrambled code bundles, written and opened again through
// the unscrambler; and a log recorder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/tests/CoreFakes.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Assets.h"
#include "engine/assets/BundleFormat.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "net/NetServices.h"
#include "resources/EncryptionStream.h"
#include "scripting/lua/LuaFileUtils.h"
#include "scripting/lua/LuaManager.h"
#include "scripting/lua/LuaProto.h"
#include "scripting/lua/LuaUtils.h"
#include "scripting/lua/LuaView.h"
#include "tools/contentpack/ContentPack.h"

namespace scriptingtest {

namespace fs = std::filesystem;
using LuaFiles = std::map<std::string, std::string>;  // file name ("X.lua") -> text

// The registry: Lua source bundles by resource id, and what was force-unloaded.
class BundleRegistry : public coretest::FakeResources {
 public:
  std::map<std::string, std::shared_ptr<engine::DataAsset>> lua;
  std::vector<std::string> removedGod;
  int fetches = 0;
  Value GetResource(const std::string& package, const std::string& id) override {
    auto it = lua.find(id);
    // Only a request whose package equals its id, and whose id is registered, is served and
    // counted; everything else goes to the base fake and leaves fetches unchanged.
    if (package == id && it != lua.end()) {
      ++fetches;
      return Value(std::static_pointer_cast<engine::Object>(it->second));
    }
    return FakeResources::GetResource(package, id);
  }
  // The id is recorded even if nothing was registered under it, so the list keeps call order and
  // duplicates. After the erase, a request for that id falls through to the base fake.
  void RemoveResourceGod(const std::string& id) override {
    removedGod.push_back(id);
    lua.erase(id);
  }
};

inline LuaFiles ReadLuaFolder(const fs::path& dir) {
  LuaFiles out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".lua") continue;
    // Binary mode keeps the bytes as they are on disk, line endings included. Subfolders are not
    // searched.
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

class ScriptingTest : public coretest::CoreTest {
 protected:
  static constexpr uint32_t kKey = 0x5A17C0DEu;

  void SetUp() override {
    coretest::CoreTest::SetUp();
    Reset();
    registry = std::make_shared<BundleRegistry>();
    registry->builtin["GameConfig"] = R"({"LuaLocal": false})";
    Services::SetResources(registry);
    root = std::make_shared<coretest::FakeRoot>();
    Services::SetRoot(root);
    StreamEncryption::SetEncryKey(kKey);
    // The process id and test name keep test processes that run side by side out of each other's
    // directories; the removal below clears what an earlier run left under the same name.
    dir = fs::temp_directory_path() / ("scripting_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The callback captures this, so it must be removed through logId before the fixture is
    // destroyed.
    logId = engine::Debug::AddLogMessageReceived(
        [this](const std::string& c, const std::string&, engine::LogType t) { logs.push_back({t, c}); });
  }
  void TearDown() override {
    // The recorder goes first, so messages logged during the rest of the teardown are not
    // collected. The host is reset while the bundles are still loaded, and they are unloaded
    // afterwards.
    engine::Debug::RemoveLogMessageReceived(logId);
    Reset();
    for (auto& b : bundles) b->Unload(true);
    bundles.clear();
    StreamEncryption::ResetForTests();
    fs::remove_all(dir);
    coretest::CoreTest::TearDown();
  }
  static void Reset() {
    LuaManager::ResetForTests();
    LuaFileUtils::Dispose();
    LuaUtils::ResetForTests();
    LuaProto::ResetForTests();
    LuaView::StartCreateBackground = nullptr;
    NetServices::ResetForTests();
  }

  // Packs the files as one AssetLuaFiles data asset into a scrambled code bundle, opens the
  // bundle through the unscrambler and registers the asset under id.
  void AddBundle(const std::string& id, const LuaFiles& files) {
    // Two parallel arrays: names[i] belongs to datas[i]. The map iterates in name order, so files
    // given as b.lua and a.lua are written as a.lua, b.lua.
    nlohmann::ordered_json j;
    j["names"] = nlohmann::ordered_json::array();
    j["datas"] = nlohmann::ordered_json::array();
    for (const auto& [name, text] : files) {
      j["names"].push_back(name);
      j["datas"].push_back(text);
    }
    // The asset path and file name use the lower-case id, while the registry keeps the id as
    // given: GameLua is stored in gamelua.ab but looked up as GameLua.
    const std::string asset = "assets/resource/lua/" + engine::bundle::AsciiLower(id) + ".asset";
    const std::string body = j.dump();
    std::vector<uint8_t> bytes = engine::bundle::WriteBundle(
        {engine::bundle::EntryInput{asset, engine::bundle::AssetKind::Data, engine::bundle::TextEncoding::Utf8,
                                    "AssetLuaFiles", std::vector<uint8_t>(body.begin(), body.end())}});
    contentpack::Scramble(bytes, kKey);
    const fs::path file = dir / (engine::bundle::AsciiLower(id) + ".ab");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the bundle is read back.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    auto bundle = StreamEncryption::DecryptAssetBundle(file.string());
    ASSERT_TRUE(bundle) << "bundle " << id << " did not open";
    auto data = std::dynamic_pointer_cast<engine::DataAsset>(bundle->LoadAsset(asset));
    ASSERT_TRUE(data) << "no data asset in " << id;
    // Reached only when both the bundle and its asset opened, so a failed assertion leaves bundles
    // and registry untouched. The list also holds the bundle until TearDown unloads it.
    bundles.push_back(bundle);
    registry->lua[id] = data;
  }

  // Builds the three bundles and starts the host.
  LuaManager& Start(const LuaFiles& game, const LuaFiles& proto = {}, const LuaFiles& toLua = {{"tolua.lua", "return {}"}}) {
    // ToLua is registered in every case, by default with one script that returns an empty table.
    // An empty game or proto map registers no bundle at all.
    AddBundle("ToLua", toLua);
    if (!game.empty()) AddBundle("GameLua", game);
    if (!proto.empty()) AddBundle("ProtoLua", proto);
    LuaManager& m = LuaManager::Instance();
    m.Init();
    return m;
  }
  engine::lua::LuaState& L() { return *LuaManager::Instance().Lua(); }
  Value Global(const std::string& path) { return L().getGlobal(path); }
  bool Logged(const std::string& part, engine::LogType type) const {
    for (const auto& [t, c] : logs)
      if (t == type && c.find(part) != std::string::npos) return true;
    return false;
  }
  size_t CountLogged(const std::string& part) const {
    size_t n = 0;
    // Adds 0 or 1 per message of any type, so a message that contains the text twice counts once.
    for (const auto& l : logs) n += l.second.find(part) != std::string::npos;
    return n;
  }

  std::shared_ptr<BundleRegistry> registry;
  std::shared_ptr<coretest::FakeRoot> root;
  std::vector<std::shared_ptr<engine::AssetBundle>> bundles;
  std::vector<std::pair<engine::LogType, std::string>> logs;
  fs::path dir;
  int logId = -1;
};

}  // namespace scriptingtest
