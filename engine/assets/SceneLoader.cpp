/*
 * Finds a scene's text by name and hands it to SceneManager, either at once or through the
 * asynchronous queue. FindSceneText is the lookup both routes share: loaded bundles first, then
 * the name as a file path, then the folder given to Install. Install also registers this lookup as
 * SceneManager's scene source. The asynchronous route splits reading and activation into separate
 * steps, so a scene can be read early and held back.
 */
#include "engine/assets/SceneLoader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetLog.h"
#include "engine/assets/Resources.h"

namespace engine {

namespace {
// Kept in static storage because FindSceneText is registered as a plain function and has no object
// to hold the folder.
std::string& FileFolder() {
  static std::string folder;
  return folder;
}

std::optional<std::string> ReadTextFile(const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}
}  // namespace

std::string SceneLoader::SceneNameOf(const std::string& nameOrPath) {
  // "x.bundle:Scenes/Main.unity.json" is cut to "Scenes/Main.unity.json", then "Main.unity.json",
  // then "Main". The cut is at the first dot, and a name that starts with a dot is kept whole.
  std::string s = nameOrPath;
  // "bundle:entry" (as FindSceneText reports it): the entry part.
  if (auto colon = s.find_last_of(':'); colon != std::string::npos) s = s.substr(colon + 1);
  auto slash = s.find_last_of('/');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  auto dot = s.find('.');
  if (dot != std::string::npos && dot > 0) s = s.substr(0, dot);
  return s;
}

std::optional<std::string> SceneLoader::FindSceneText(const std::string& nameOrPath, std::string& path) {
  // Mounting first lets the package's own scenes be found even if no asset has been loaded yet.
  Resources::EnsureMounted();
  for (const auto& b : AssetBundle::GetAllLoadedAssetBundles()) {
    if (!b->FindScene(nameOrPath)) continue;
    std::string text, entry;
    // The first bundle that has the scene decides the result: if reading it fails, neither later
    // bundles nor files are tried.
    if (!b->ReadSceneText(nameOrPath, &text, &entry)) return std::nullopt;
    path = b->source() + ":" + entry;
    return text;
  }
  if (auto text = ReadTextFile(nameOrPath)) {
    path = nameOrPath;
    return text;
  }
  if (!FileFolder().empty()) {
    std::string file = (std::filesystem::path(FileFolder()) / (nameOrPath + ".json")).string();
    if (auto text = ReadTextFile(file)) {
      path = file;
      return text;
    }
  }
  return std::nullopt;
}

void SceneLoader::Install(const std::string& fileSceneFolder) {
  FileFolder() = fileSceneFolder;
  SceneManager::SetSceneSource(&SceneLoader::FindSceneText);
}

void SceneLoader::ResetForTests() {
  FileFolder().clear();
  SceneManager::SetSceneSource(nullptr);
}

bool SceneLoader::LoadScene(const std::string& name, LoadSceneMode mode) {
  std::string path;
  auto text = FindSceneText(name, path);
  if (!text) {
    AssetLogError("Scene '" + name + "' couldn't be loaded: it is in no loaded bundle and in the package");
    return false;
  }
  // The scene is named after the place it was found, not the spelling that was asked for.
  return SceneManager::LoadSceneFromText(*text, SceneNameOf(path.empty() ? name : path), mode);
}

std::shared_ptr<SceneLoadOperation> SceneLoader::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
  auto op = std::make_shared<SceneLoadOperation>();
  op->name_ = name;
  op->mode_ = mode;
  AssetAsyncQueue::Instance().Enqueue(op);
  return op;
}

bool SceneLoadOperation::Step() {
  // The first step only reads and returns false even if activation is allowed, so a successful
  // load takes at least two steps.
  if (!read_) {
    std::string path;
    auto text = SceneLoader::FindSceneText(name_, path);
    if (!text) {
      AssetLogError("Scene '" + name_ + "' couldn't be loaded: it is in no loaded bundle and in the package");
      // Returning true ends the operation without setting ok_.
      return true;
    }
    text_ = std::move(*text);
    sceneName_ = SceneLoader::SceneNameOf(path);
    read_ = true;
    SetProgress(0.9f);
    return false;
  }
  // Each later step checks the flag again, and the text stays in memory until activation is
  // allowed.
  if (!allowSceneActivation) return false;
  ok_ = SceneManager::LoadSceneFromText(text_, sceneName_, mode_);
  text_.clear();
  return true;
}

}  // namespace engine
