/*
 * Puts ready-made objects into the resource manager under plain keys, so the code under test finds
 * them already loaded. AddTimeline builds an object tree with a director and passes it to
 * AddTemplateResource, which wraps it in a template and hands that to AddResource. One journal
 * object serves as view service, root object and bus listener, so the calls it writes to its lines
 * keep their order across all three. The fixture's vectors hold templates and timelines for as
 * long as the test runs.
 */
#include "fx/tests/StoryTimelineTestSupport.h"

#include "core/MsgCMD.h"

namespace fxtest {

void StoryTimelineTest::SetUp() {
  FxTest::SetUp();
  ResourcesManager::instance().SetLoader(std::make_shared<RecordingLoader>());
  journal = std::make_shared<StoryJournal>();
  Services::SetView(journal);
  Services::SetRoot(journal);
  Message::Instance().Add(MsgCMD::ChangeSceneAnimation, journal);
  Message::Instance().Add(MsgCMD::HideSceneNodeWhenShowBlurUI, journal);
}

void StoryTimelineTest::TearDown() {
  // The message bus is a singleton that outlives the test, so both listeners are taken off it
  // before the base fixture is torn down.
  Message::Instance().Remove(MsgCMD::ChangeSceneAnimation, journal);
  Message::Instance().Remove(MsgCMD::HideSceneNodeWhenShowBlurUI, journal);
  FxTest::TearDown();
}

void StoryTimelineTest::AddTemplateResource(const std::string& key, const std::shared_ptr<engine::GameObject>& root) {
  auto tpl = std::make_shared<engine::Template>(key, nullptr, root);
  templates.push_back(tpl);
  AddResource(key, tpl);
}

void StoryTimelineTest::AddResource(const std::string& key, const std::shared_ptr<engine::Object>& asset) {
  // A key that is known already keeps its entry and gets new data, so a test can empty a resource
  // and later register it again.
  auto rc = ResourceManager::Instance().Find(key);
  if (!rc) rc = ResourceManager::Instance().Add(key, "", ".ab");
  auto map = std::make_shared<ResourceConfig::DataMap>();
  (*map)[key] = Value(asset);
  rc->setData(map);
}

std::shared_ptr<engine::GameObject> StoryTimelineTest::AddTimeline(
    const std::string& key, double duration,
    const std::function<void(engine::TimelineAsset&, engine::GameObject&, engine::PlayableDirector&)>& build) {
  using engine::GameObject;
  auto root = GameObject::CreateTemplate(key);
  auto director = root->AddComponent<engine::PlayableDirector>();
  director->playOnAwake = false;
  auto timeline = std::make_shared<engine::TimelineAsset>(key);
  timeline->durationMode = engine::TimelineAsset::DurationMode::FixedLength;
  timeline->fixedDuration = duration;
  timelines.push_back(timeline);
  auto scenes = GameObject::CreateTemplate("Scenes");
  scenes->transform()->SetParent(root->transform(), false);
  auto camera = GameObject::CreateTemplate("Camera");
  camera->transform()->SetParent(scenes->transform(), false);
  for (const char* name : {"CM vcam1", "CM vcam3"}) {
    auto vcam = GameObject::CreateTemplate(name);
    vcam->transform()->SetParent(camera->transform(), false);
    vcam->AddComponent<engine::CinemachineVirtualCamera>();
  }
  // Runs before the director gets the timeline, so the tracks and references it adds are in place
  // from the start.
  if (build) build(*timeline, *root, *director);
  director->setPlayableAsset(timeline);
  AddTemplateResource(key, root);
  return root;
}

}  // namespace fxtest
