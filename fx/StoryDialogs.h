#pragma once
// Story dialog clips and their views: a speaker's line that waits for "next", a branching
// dialog that waits for a choice and its lines, an aiming step that waits for the reticle or
// the fire button, and speech bubbles that follow a character. The three waiting clips hold
// the director at the time they entered while `timer` < `lastTime`; a tap adds a large value
// to `timer`. Class and field names are part of the timeline format.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/render/timeline/PlayableDirector.h"
#include "engine/render/timeline/TimelineAsset.h"
#include "engine/widgets/UILabel.h"

struct StepData {
  bool isLeft = false;
  std::string name;
  std::string content;
  std::string soundName;
};

struct CaseData {
  std::vector<StepData> stepDatas;
};

// ---- views -------------------------------------------------------------------------------
class CGDialogView : public engine::MonoBehaviour {
 public:
  static constexpr int32_t SOUND_CH = 2620;
  std::string typeName() const override { return "CGDialogView"; }
  engine::Handle<engine::GameObject> leftRoot, rightRoot;
  engine::Handle<engine::Transform> leftSpineRoot, rightSpineRoot;
  engine::Handle<engine::UILabel> leftTittle, leftContent, rightTittle, rightContent;
  engine::Handle<engine::GameObject> nextButton;
  // Shows the line on its speaker's side and plays its voice in channel 2620.
  void Show(const StepData& data);
};

class UIStepDialogBehaviour;

class StepDialogView : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "StepDialogView"; }
  engine::Handle<CGDialogView> cgDialogView;
  engine::Handle<engine::GameObject> selectGroup;
  std::vector<engine::Handle<engine::GameObject>> select_Buttons;
  // Set at run time by the step clip.
  std::vector<std::string> select_Buttons_Labels;
  StepData firstStepData;
  std::vector<CaseData> caseDatas;
  std::weak_ptr<UIStepDialogBehaviour> currentBehaviour;
  int32_t currentStep = 0;
  StepData currentStepData;
  int32_t selectIndex = 0;
  // Runs once, when the view's object is first active.
  void Start() override;
  // A tap on a choice or on "next": the next line of the chosen branch, or the end.
  void NextStep();
};

class OpreateDialog : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "OpreateDialog"; }
  engine::Handle<engine::GameObject> zhunxin;  // the reticle; carries a UIFollowPosition
  engine::Handle<engine::GameObject> fireButton;
};

class TalkDialogView : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "TalkDialogView"; }
  engine::Handle<engine::GameObject> Left, Right;
  engine::Handle<engine::UILabel> left_content, right_content;
};

// ---- clips -------------------------------------------------------------------------------
// The common hold: `enterTime` and `timer` against `lastTime`.
class StoryHoldBehaviour : public engine::PlayableBehaviour {
 public:
  engine::Handle<engine::PlayableDirector> m_director;
  double lastTime = 0;
  double enterTime = 0;
  double timer = 0;

 protected:
  double DirectorTime() const;
  // While timer < lastTime: the director back to enterTime, timer += delta. True while holding.
  bool Hold(float deltaTime);
};

class UIDialogLogicClipBehaviour : public StoryHoldBehaviour {
 public:
  static constexpr double kTap = 1e4;
  engine::Handle<CGDialogView> dialog;
  StepData stepData;
  void OnBehaviourPlay(const engine::Playable& playable, const engine::FrameData& info) override;
  void OnBehaviourPause(const engine::Playable& playable, const engine::FrameData& info) override;
  void ProcessFrame(const engine::Playable& playable, const engine::FrameData& info,
                    const std::shared_ptr<engine::Object>& playerData) override;
};

class UIStepDialogBehaviour : public StoryHoldBehaviour, public std::enable_shared_from_this<UIStepDialogBehaviour> {
 public:
  static constexpr double kTap = 1e6;
  engine::Handle<StepDialogView> stepDialogView;
  std::vector<std::string> select_Buttons_Labels;
  StepData firstStepData;
  std::vector<CaseData> caseDatas;
  bool paused = false;
  void OnBehaviourPlay(const engine::Playable& playable, const engine::FrameData& info) override;
  void OnBehaviourPause(const engine::Playable& playable, const engine::FrameData& info) override;
  void PrepareFrame(const engine::Playable& playable, const engine::FrameData& info) override;
};

class UIOpreateLogicClipBehaviour : public StoryHoldBehaviour {
 public:
  static constexpr double kTap = 1e9;
  engine::Handle<OpreateDialog> dialog;
  engine::Handle<engine::Transform> followTrans;
  engine::Vector3 followOffset;
  void OnBehaviourPlay(const engine::Playable& playable, const engine::FrameData& info) override;
  void OnBehaviourPause(const engine::Playable& playable, const engine::FrameData& info) override;
  void ProcessFrame(const engine::Playable& playable, const engine::FrameData& info,
                    const std::shared_ptr<engine::Object>& playerData) override;

 private:
  bool reported_ = false;  // "fire_cg" goes out once per behaviour
};

class UITalkLogicClipBehaviour : public engine::PlayableBehaviour {
 public:
  engine::Handle<TalkDialogView> dialog;
  bool isLeft = false;
  std::string content;
  engine::Handle<engine::Transform> followTrans;
  engine::Vector3 followOffset;
  void OnBehaviourPlay(const engine::Playable& playable, const engine::FrameData& info) override;
  void OnBehaviourPause(const engine::Playable& playable, const engine::FrameData& info) override;
};

// Clip assets: scene references are exposed names resolved through the director.
class UIDialogLogicAsset : public engine::PlayableAsset {
 public:
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "UIDialogLogicAsset"; }
  engine::ExposedReference<engine::PlayableDirector> m_director;
  engine::ExposedReference<CGDialogView> dialog;
  StepData stepData;
  double lastTime = 0;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph,
                                                            const std::shared_ptr<engine::GameObject>& owner) override;
};

class UIStepDialogAsset : public engine::PlayableAsset {
 public:
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "UIStepDialogAsset"; }
  engine::ExposedReference<engine::PlayableDirector> m_director;
  engine::ExposedReference<StepDialogView> stepDialogView;
  std::vector<std::string> select_Buttons_Labels;
  StepData firstStepData;
  std::vector<CaseData> caseDatas;
  double lastTime = 0;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph,
                                                            const std::shared_ptr<engine::GameObject>& owner) override;
};

class UIOpreateLogicAsset : public engine::PlayableAsset {
 public:
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "UIOpreateLogicAsset"; }
  engine::ExposedReference<engine::PlayableDirector> m_director;
  engine::ExposedReference<OpreateDialog> dialog;
  engine::ExposedReference<engine::Transform> followTrans;
  engine::Vector3 followOffset;
  double lastTime = 0;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph,
                                                            const std::shared_ptr<engine::GameObject>& owner) override;
};

class UITalkLogicAsset : public engine::PlayableAsset {
 public:
  using PlayableAsset::PlayableAsset;
  std::string typeName() const override { return "UITalkLogicAsset"; }
  engine::ExposedReference<TalkDialogView> dialog;
  bool isLeft = false;
  std::string content;
  engine::ExposedReference<engine::Transform> followTrans;
  engine::Vector3 followOffset;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph,
                                                            const std::shared_ptr<engine::GameObject>& owner) override;
};

// Registers the views, the records and the clip assets with their serialised fields.
void RegisterStoryDialogTypes();
