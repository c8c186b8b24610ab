/*
 * Turns scene text into objects in the world and tells the registered callbacks. LoadScene obtains
 * the text from the installed source or from DefaultSource, LoadSceneFromText is handed it, and
 * both parse it before LoadDocument changes the world. The active scene, callbacks, folder and
 * source live in one shared state without a lock, so calls must not overlap between threads.
 */
#include "engine/runtime/SceneManager.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/object/ObjectTree.h"
#include "engine/object/World.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {

struct SceneState {
  Scene active;
  std::vector<std::pair<int, SceneManager::SceneLoaded>> callbacks;
  // Incremented before use, so the first id is 1. ResetForTests leaves it alone, so an id from
  // before a reset does not match a callback added afterwards.
  int nextId = 0;
  std::string folder;
  SceneManager::SceneSource source;
};

SceneState& S() {
  static SceneState s;
  return s;
}

std::optional<std::string> ReadText(const std::filesystem::path& p) {
  std::error_code ec;
  // Leaves out folders, which some platforms let a stream open; the error code overload turns a
  // failed lookup into "not found" instead of an exception.
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// path is written only on success. With the folder "scenes", the name "Town" is tried as the file
// "Town" first and then as "scenes/Town.json".
std::optional<std::string> DefaultSource(const std::string& nameOrPath, std::string& path) {
  if (auto t = ReadText(nameOrPath)) {
    path = nameOrPath;
    return t;
  }
  if (!S().folder.empty()) {
    auto p = std::filesystem::path(S().folder) / (nameOrPath + ".json");
    if (auto t = ReadText(p)) {
      path = p.string();
      return t;
    }
  }
  return std::nullopt;
}

bool LoadDocument(ObjectTreeDocument doc, const std::string& name, const std::string& path, LoadSceneMode mode) {
  // The old roots go before the new ones enter, or the new ones would be destroyed with them.
  if (mode == LoadSceneMode::Single) World::Instance().DestroyRoots(false);
  ObjectTree::AddToScene(doc.roots);
  Scene scene{doc.name.empty() ? name : doc.name, path, true};
  // An additive scene becomes active only when no scene is loaded yet.
  if (mode == LoadSceneMode::Single || !S().active.isLoaded) S().active = scene;
  // Copy: a callback may add or remove callbacks.
  auto callbacks = S().callbacks;
  // Because of the copy, a callback removed during this loop still runs this time, and one added
  // waits for the next load. An exception is logged and the remaining callbacks still run.
  for (const auto& [id, cb] : callbacks) {
    try {
      cb(scene, mode);
    } catch (const std::exception& e) {
      Debug::LogException(e, "in a sceneLoaded callback");
    }
  }
  return true;
}

}  // namespace

bool SceneManager::LoadScene(const std::string& nameOrPath, LoadSceneMode mode) {
  std::string path;
  std::optional<std::string> text =
      S().source ? S().source(nameOrPath, path) : DefaultSource(nameOrPath, path);
  if (!text) {
    Debug::LogError("Scene '" + nameOrPath + "' couldn't be loaded: no such scene file");
    return false;
  }
  auto doc = ObjectTree::ReadSceneDocument(*text, path.empty() ? nameOrPath : path);
  if (!doc) return false;
  // Fallback name without folder and extension: "levels/Town.json" gives "Town".
  std::string name = std::filesystem::path(nameOrPath).stem().string();
  return LoadDocument(std::move(*doc), name, path, mode);
}

bool SceneManager::LoadSceneFromText(const std::string& json, const std::string& name, LoadSceneMode mode) {
  auto doc = ObjectTree::ReadSceneDocument(json, name);
  if (!doc) return false;
  return LoadDocument(std::move(*doc), name, "", mode);
}

Scene SceneManager::GetActiveScene() { return S().active; }

int SceneManager::AddSceneLoaded(SceneLoaded cb) {
  if (!cb) errors::ArgumentNull("callback");
  S().callbacks.emplace_back(++S().nextId, std::move(cb));
  return S().nextId;
}

void SceneManager::RemoveSceneLoaded(int id) {
  std::erase_if(S().callbacks, [id](const auto& p) { return p.first == id; });
}

void SceneManager::SetSceneFolder(const std::string& folder) { S().folder = folder; }
void SceneManager::SetSceneSource(SceneSource source) { S().source = std::move(source); }

void SceneManager::ResetForTests() {
  auto& s = S();
  s.active = Scene{};
  s.callbacks.clear();
  s.folder.clear();
  s.source = nullptr;
}

}  // namespace engine
