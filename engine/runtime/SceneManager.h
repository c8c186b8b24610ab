#pragma once
// Scene loading from object-tree files (engine/object/ObjectTree.h).
//
// LoadScene reads the whole file first; a bad file (also one whose document is not a JSON
// object) logs an error, returns false and changes nothing. In Single mode every root object not kept by DontDestroyOnLoad is then destroyed
// (OnDisable, then OnDestroy, root by root in order), the new roots enter the scene (Awake,
// OnEnable) and the loaded scene becomes the active one; Additive keeps the current objects.
// Then every sceneLoaded callback runs. Loading is immediate (also when called from a
// behaviour during a frame).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class LoadSceneMode { Single, Additive };

struct Scene {
  std::string name;
  std::string path;
  bool isLoaded = false;
  bool operator==(const Scene&) const = default;
};

class SceneManager {
 public:
  using SceneLoaded = std::function<void(const Scene&, LoadSceneMode)>;
  // Resolves a scene name to its file text; returns nullopt when there is no such scene.
  // Later layers (asset bundles) install theirs; the default looks for a file: the argument
  // as a path, then "<scene folder>/<name>.json".
  using SceneSource = std::function<std::optional<std::string>(const std::string& nameOrPath, std::string& path)>;

  static bool LoadScene(const std::string& nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
  // Loads from JSON text directly (`name` is the scene's name when the document has none).
  static bool LoadSceneFromText(const std::string& json, const std::string& name,
                                LoadSceneMode mode = LoadSceneMode::Single);
  static Scene GetActiveScene();
  static int AddSceneLoaded(SceneLoaded cb);
  static void RemoveSceneLoaded(int id);

  static void SetSceneFolder(const std::string& folder);
  static void SetSceneSource(SceneSource source);  // null restores the default
  static void ResetForTests();
};

}  // namespace engine
