#pragma once
// Scenes by name from asset bundles: the package's built-in bundle (its build scenes) and
// every loaded bundle that holds scenes. Install() hands the lookup to the engine's scene
// manager, which then loads them single or additive (objects kept across loads survive, the
// others are destroyed in order). LoadSceneAsync spreads the load over frames with progress:
// 0 when started, 0.9 once the scene is read (and held while allowSceneActivation is false),
// 1 when the scene is in place.
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/AsyncOperation.h"
#include "engine/runtime/SceneManager.h"

namespace engine {

class SceneLoadOperation : public AsyncOperation {
 public:
  bool allowSceneActivation = true;
  // True once the scene was loaded; false for a missing or malformed scene, and when the
  // operation failed (a completion callback that throws fails it after the scene is in place).
  bool succeeded() const { return ok_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class SceneLoader;
  bool Step() override;
  void DropResult() override {
    ok_ = false;
    text_.clear();
  }
  std::string Describe() const override { return "scene '" + name_ + "'"; }
  std::string name_;
  LoadSceneMode mode_ = LoadSceneMode::Single;
  bool read_ = false, ok_ = false;
  std::string text_, sceneName_;
};

class SceneLoader {
 public:
  // Makes SceneManager::LoadScene resolve names through the bundles and, failing that, as
  // the scene manager's own files do: an existing file given by path, then
  // "<fileSceneFolder>/<name>.json" when a folder is given.
  static void Install(const std::string& fileSceneFolder = {});
  static void ResetForTests();  // restores the scene manager's default source

  // The scene's text; path gets where it was found ("bundle:entry" or the file path).
  static std::optional<std::string> FindSceneText(const std::string& nameOrPath, std::string& path);
  // The scene's name: the file name without folder and extension.
  static std::string SceneNameOf(const std::string& nameOrPath);

  static bool LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name,
                                                            LoadSceneMode mode = LoadSceneMode::Single);
};

}  // namespace engine
