#pragma once
// The stop condition "scenes=A,B,...": the active scene has been A, then B, ..., in this
// order (other scenes may stand between), counted from the condition's registration. The
// demo's tour ends on "scenes=Home,Map,LevelMap,Home".
#include <string>
#include <vector>

namespace app {

// The order check behind the condition, fed the active scene's name once per frame.
class SceneOrder {
 public:
  // Whether the names of `list` (comma-separated) have all been reached in order, the
  // active scene `active` included. An empty list or an empty name never holds.
  bool Reached(const std::string& active, const std::string& list);

 private:
  std::string list_;
  std::vector<std::string> want_;
  bool valid_ = false;
  std::string last_;
  bool started_ = false;
  size_t matched_ = 0;
};

// Registers "scenes" with StopConditions, with a fresh order (so once per run).
void RegisterSceneOrderCondition();

}  // namespace app
