#pragma once
// Shared pieces of the story timeline tests: timeline templates registered as loaded
// resources, and recording stand-ins for the views, the root object and the bus.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Message.h"
#include "core/Services.h"
#include "core/tests/CoreFakes.h"
#include "engine/assets/Assets.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/VirtualCamera.h"
#include "engine/render/timeline/PlayableDirector.h"
#include "engine/render/timeline/TimelineAsset.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceManager.h"

namespace fxtest {

// Views, root-object calls and bus commands 1006/1093 in one journal: "Show ChangeSceneView",
// "Hide MainView", "anim 2", "bus 1006 action", "bus 1093".
class StoryJournal : public IViewService, public coretest::FakeRoot, public IMessage {
 public:
  std::vector<std::string> lines;
  std::set<std::string> shown;
  std::vector<Callback> actions;  // the actions of every 1006, in order
  std::optional<float> UICameraOrthographicSize() const override { return std::nullopt; }
  engine::Vector3 GetPerspectCameraPos(float x, float y, float z) override { return {x, y, z}; }
  void Show(const std::string& name, const Args&) override {
    lines.push_back("Show " + name);
    shown.insert(name);
  }
  void Hide(const std::string& name) override {
    lines.push_back("Hide " + name);
    shown.erase(name);
  }
  bool IsShow(const std::string& name) override { return shown.count(name) != 0; }
  void SetChangeSceneAnimType(int32_t anim) override { lines.push_back("anim " + std::to_string(anim)); }
  void RecvMsg(int32_t cmd, const Args& data) override {
    if (!data.isNull() && data.size() > 0 && data.at(0).is(Value::Kind::Callback)) {
      lines.push_back("bus " + std::to_string(cmd) + " action");
      actions.push_back(data.at(0).asCallback());
    } else {
      lines.push_back("bus " + std::to_string(cmd));
    }
  }
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
  // Runs the action of the last 1006.
  void RunLastAction() {
    ASSERT_FALSE(actions.empty());
    actions.back()(Args::Empty());
  }
};

class StoryTimelineTest : public FxTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A timeline template `key` of `duration` seconds (fixed length): a director that does not
  // play on awake, a child "Scenes" with "Camera/CM vcam1" and "Camera/CM vcam3" (no vcam2),
  // registered as the loaded resource `key`. `build` adds tracks to the timeline and objects
  // to the template before it is registered.
  std::shared_ptr<engine::GameObject> AddTimeline(
      const std::string& key, double duration,
      const std::function<void(engine::TimelineAsset&, engine::GameObject& root, engine::PlayableDirector&)>& build = {});
  // Registers an already built object tree as the loaded template `key`.
  void AddTemplateResource(const std::string& key, const std::shared_ptr<engine::GameObject>& root);
  // Registers `asset` as the loaded resource `key`.
  void AddResource(const std::string& key, const std::shared_ptr<engine::Object>& asset);

  std::shared_ptr<StoryJournal> journal;
  std::vector<std::shared_ptr<engine::Template>> templates;
  std::vector<std::shared_ptr<engine::TimelineAsset>> timelines;
};

}  // namespace fxtest
