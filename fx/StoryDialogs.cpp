/*
 * Runs the story dialogs that a timeline brings up: spoken lines, a line with a choice of
 * branches, an aim-and-fire prompt and talk bubbles that follow a target. Assets resolve their
 * scene references and copy their settings into a behaviour in CreatePlayable; the behaviour shows
 * its view when its clip plays and hides it when the clip pauses. Except for talk bubbles, a clip
 * holds the timeline by setting the director back to the clip's entry time each frame until its
 * timer reaches lastTime. Clicks reach the same timer, so a tap shortens the hold instead of
 * moving the timeline itself. The end of the code registers these types with the TypeRegistry
 * under string names.
 */
#include "fx/StoryDialogs.h"

#include "core/LanguageManager.h"
#include "core/Services.h"
#include "engine/object/Transform.h"
#include "engine/object/TypeRegistry.h"
#include "engine/widgets/UICamera.h"
#include "fx/SoundManager.h"

namespace {

// Both tests are needed: a destroyed object can still be held by some shared_ptr, so a successful
// lock alone does not mean that it may be used. Callers get null in either case and skip their
// step.
template <class T>
std::shared_ptr<T> Live(const engine::Handle<T>& h) {
  auto p = h.lock();
  return p && !p->destroyed() ? p : nullptr;
}

// Takes a handle to a game object or to a component; for a component it is the owning game object
// that is switched. A view with some parts left unwired still works, since a handle with nothing
// live behind it is skipped.
template <class T>
void SetActive(const engine::Handle<T>& h, bool active) {
  auto p = Live(h);
  if (!p) return;
  if constexpr (std::is_same_v<T, engine::GameObject>) {
    p->SetActive(active);
  } else {
    p->gameObject()->SetActive(active);
  }
}

// The string goes through LanguageManager and is not put into the label as it stands, so callers
// pass what GetPreLanguage expects.
void SetLabel(const engine::Handle<engine::UILabel>& label, const std::string& id) {
  if (auto l = Live(label)) l->setText(LanguageManager::Instance().GetPreLanguage(id));
}

// Assigns the handler instead of adding one, so a clip or view that wires its buttons again
// replaces the earlier callback and one tap does not count twice.
void OnClick(const engine::Handle<engine::GameObject>& h, std::function<void()> f) {
  auto go = Live(h);
  if (!go) return;
  engine::UIEventListener::Get(go)->onClick = [f = std::move(f)](const std::shared_ptr<engine::GameObject>&) { f(); };
}

// The follow component above this layer (UIFollowPosition), reached by its registered name.
std::shared_ptr<engine::Component> FollowOf(const std::shared_ptr<engine::GameObject>& go, bool inChildren) {
  // With inChildren, the flag true also takes in inactive children. The talk clip needs that: it
  // hides one of its two sides before the search when it plays, and the whole view before the
  // search when it pauses.
  if (!go) return nullptr;
  return inChildren ? go->GetComponentInChildren("UIFollowPosition", true) : go->GetComponent("UIFollowPosition");
}

// Works through the registry by name, so the strings must match what the follow component
// registers. Target and offset are set before the component is enabled and SetPosition is called,
// so that the first placement uses the new values. A target that is gone is passed as null.
void StartFollow(const std::shared_ptr<engine::Component>& follow, const engine::Handle<engine::Transform>& target,
                 engine::Vector3 offset) {
  if (!follow) return;
  auto& r = engine::TypeRegistry::Instance();
  r.SetField(*follow, "target", Value(std::static_pointer_cast<engine::Object>(Live(target))));
  r.SetField(*follow, "offset", Value(offset));
  if (auto b = std::dynamic_pointer_cast<engine::Behaviour>(follow)) b->setEnabled(true);
  r.CallMethod(*follow, "SetPosition", Args::Empty());
}

// A null component, or one that is not a Behaviour, fails the cast and is left alone.
void StopFollow(const std::shared_ptr<engine::Component>& follow) {
  if (auto b = std::dynamic_pointer_cast<engine::Behaviour>(follow)) b->setEnabled(false);
}

void ReportStep(const char* key) { Services::Platform().SendCustomEvent("custom_loss", key, "1"); }

// Adds `amount` to the timer of the behaviour behind `playable`, while it lives.
template <class B>
std::function<void()> AddToTimer(const engine::Playable& playable, double amount) {
  // Held weakly because the button keeps this callback and may outlive the playable; a late tap
  // then does nothing. B must be the type of the behaviour that the playable really carries.
  std::weak_ptr<B> weak = playable.GetBehaviour<B>();
  return [weak, amount] {
    if (auto b = weak.lock()) b->timer += amount;
  };
}

}  // namespace

// ---- views -------------------------------------------------------------------------------
void CGDialogView::Show(const StepData& data) {
  // Both sides are set on every call, since consecutive lines may switch speaker and the previous
  // side would otherwise stay visible.
  SetActive(leftRoot, data.isLeft);
  SetActive(leftSpineRoot, data.isLeft);
  SetActive(rightRoot, !data.isLeft);
  SetActive(rightSpineRoot, !data.isLeft);
  SetLabel(data.isLeft ? leftTittle : rightTittle, data.name);
  SetLabel(data.isLeft ? leftContent : rightContent, data.content);
  // Lines share one sound channel. A line without a sound makes no call here, so whatever is
  // already playing is not touched.
  if (!data.soundName.empty()) SoundManager::Instance().PlayInChannel(data.soundName, SOUND_CH);
}

// Shows the first line together with the choice buttons. It reads firstStepData, caseDatas and the
// button texts, which UIStepDialogBehaviour::OnBehaviourPlay writes into the view, so those must
// be in place before this runs.
void StepDialogView::Start() {
  currentStep = 0;
  currentStepData = firstStepData;
  auto dialog = Live(cgDialogView);
  if (dialog) {
    dialog->gameObject()->SetActive(true);
    dialog->Show(firstStepData);
  }
  SetActive(selectGroup, true);
  // The buttons keep the callbacks, so these capture the view weakly and look it up at each click.
  // The downcast is sound because the pointer was taken from this very view.
  std::weak_ptr<engine::Object> weakSelf = weak_from_this();
  auto self = [weakSelf]() -> StepDialogView* {
    auto p = weakSelf.lock();
    return p && !p->destroyed() ? static_cast<StepDialogView*>(p.get()) : nullptr;
  };
  for (size_t i = 0; i < select_Buttons.size(); ++i) {
    auto button = Live(select_Buttons[i]);
    if (!button) continue;
    // There may be fewer texts than buttons: a button past the end of the list keeps the text it
    // has but is still wired below.
    if (i < select_Buttons_Labels.size()) {
      if (auto t = button->transform()->Find("Label"))
        if (auto label = t->gameObject()->GetComponent<engine::UILabel>())
          label->setText(LanguageManager::Instance().GetPreLanguage(select_Buttons_Labels[i]));
    }
    // Button i selects caseDatas[i], so the order of the buttons must match the order of the
    // branches. selectIndex has to be set before NextStep, which reads the branch from it.
    OnClick(select_Buttons[i], [self, i] {
      auto v = self();
      if (!v) return;
      v->selectIndex = static_cast<int32_t>(i);
      v->NextStep();
      SetActive(v->selectGroup, false);
    });
  }
  // The same NextStep serves the choice and the later taps: the choice brings up the branch's
  // first line, and each tap after it the next one.
  if (dialog) OnClick(dialog->nextButton, [self] {
      if (auto v = self()) v->NextStep();
    });
}

// Moves one line on in the chosen branch, or closes the view after its last line. With two lines,
// the choice makes currentStep 1 and shows lines[0], the next tap makes it 2 and shows lines[1],
// and the third call makes it 3, finds 2 < 2 false and closes. Each call reports a step, the
// closing one included.
void StepDialogView::NextStep() {
  ReportStep("choice_cg");
  currentStep += 1;
  // A branch beyond the authored list has no lines.
  static const std::vector<StepData> kNoLines;
  // An index outside caseDatas falls back to the empty list, so the view closes at once instead of
  // reading out of range.
  const auto& lines = selectIndex >= 0 && static_cast<size_t>(selectIndex) < caseDatas.size()
                          ? caseDatas[static_cast<size_t>(selectIndex)].stepDatas
                          : kNoLines;
  if (currentStep - 1 < static_cast<int32_t>(lines.size())) {
    currentStepData = lines[static_cast<size_t>(currentStep - 1)];
    if (auto dialog = Live(cgDialogView)) dialog->Show(currentStepData);
    return;
  }
  gameObject()->SetActive(false);
  // Finishing the branch counts as a tap on the clip's timer, which brings the end of the hold
  // nearer. The link is weak, so nothing happens if the behaviour has gone.
  if (auto b = currentBehaviour.lock()) b->timer += UIStepDialogBehaviour::kTap;
}

// ---- the hold ----------------------------------------------------------------------------
double StoryHoldBehaviour::DirectorTime() const {
  // Without a live director the entry time is 0. Hold skips the rewind in that case too, but still
  // runs its timer.
  auto d = Live(m_director);
  return d ? d->time() : 0.0;
}

// Returns true while the clip is being held. Each held frame puts the director back to enterTime,
// so the playhead cannot run on to the end of the clip, and then adds the frame's time. With
// lastTime 3 and frames of 0.5 from timer 0, six frames are held and the seventh finds 3 < 3 false
// and lets the timeline run. A tap adds to timer between frames and so cuts the count.
bool StoryHoldBehaviour::Hold(float deltaTime) {
  if (!(timer < lastTime)) return false;
  if (auto d = Live(m_director)) d->setTime(enterTime);
  timer += deltaTime;
  return true;
}

// ---- clips -------------------------------------------------------------------------------
void UIDialogLogicClipBehaviour::OnBehaviourPlay(const engine::Playable& playable, const engine::FrameData&) {
  enterTime = DirectorTime();
  // The timer restarts on each play, so a clip that is played again holds for its full time. This
  // comes before the view check because ProcessFrame holds the timeline even when the dialog is
  // missing.
  timer = 0;
  auto view = Live(dialog);
  if (!view) return;
  view->gameObject()->SetActive(true);
  view->Show(stepData);
  OnClick(view->nextButton, AddToTimer<UIDialogLogicClipBehaviour>(playable, kTap));
}

void UIDialogLogicClipBehaviour::OnBehaviourPause(const engine::Playable&, const engine::FrameData&) {
  SetActive(dialog, false);
}

void UIDialogLogicClipBehaviour::ProcessFrame(const engine::Playable&, const engine::FrameData& info,
                                              const std::shared_ptr<engine::Object>&) {
  Hold(info.deltaTime);
}

void UIStepDialogBehaviour::OnBehaviourPlay(const engine::Playable&, const engine::FrameData&) {
  enterTime = DirectorTime();
  auto view = Live(stepDialogView);
  if (!view) return;
  view->gameObject()->SetActive(true);
  // The view gets its own copies of the script and a weak link back to this behaviour, through
  // which NextStep credits the timer once the branch is done. weak_from_this needs an object owned
  // by a shared_ptr, which CreatePlayable provides with make_shared.
  view->select_Buttons_Labels = select_Buttons_Labels;
  view->firstStepData = firstStepData;
  view->caseDatas = caseDatas;
  view->currentBehaviour = weak_from_this();
}

void UIStepDialogBehaviour::OnBehaviourPause(const engine::Playable&, const engine::FrameData&) {
  SetActive(stepDialogView, false);
}

void UIStepDialogBehaviour::PrepareFrame(const engine::Playable&, const engine::FrameData& info) {
  // Keeps the result of Hold, so paused is true exactly for the frames in which the director was
  // set back.
  paused = Hold(info.deltaTime);
}

void UIOpreateLogicClipBehaviour::OnBehaviourPlay(const engine::Playable& playable, const engine::FrameData&) {
  enterTime = DirectorTime();
  auto view = Live(dialog);
  if (!view) return;
  view->gameObject()->SetActive(true);
  // The follow component is looked for on the zhunxin object itself, not among its children;
  // OnBehaviourPause looks in the same place to switch it off.
  StartFollow(FollowOf(Live(view->zhunxin), false), followTrans, followOffset);
  // Both buttons share one callback, so a tap on either adds the same amount to the timer.
  auto tap = AddToTimer<UIOpreateLogicClipBehaviour>(playable, kTap);
  OnClick(view->zhunxin, tap);
  OnClick(view->fireButton, tap);
}

void UIOpreateLogicClipBehaviour::OnBehaviourPause(const engine::Playable&, const engine::FrameData&) {
  auto view = Live(dialog);
  if (!view) return;
  view->gameObject()->SetActive(false);
  StopFollow(FollowOf(Live(view->zhunxin), false));
}

void UIOpreateLogicClipBehaviour::ProcessFrame(const engine::Playable&, const engine::FrameData& info,
                                               const std::shared_ptr<engine::Object>&) {
  // Once the hold is over, Hold returns false on every further frame, so reported_ is what limits
  // the event to a single one per behaviour.
  if (Hold(info.deltaTime)) return;
  if (reported_) return;
  reported_ = true;
  ReportStep("fire_cg");
}

// This clip has no timer and no click handler: the bubble stays for as long as the timeline is
// inside the clip.
void UITalkLogicClipBehaviour::OnBehaviourPlay(const engine::Playable&, const engine::FrameData&) {
  auto view = Live(dialog);
  if (!view) return;
  view->gameObject()->SetActive(true);
  SetActive(view->Left, isLeft);
  SetActive(view->Right, !isLeft);
  SetLabel(isLeft ? view->left_content : view->right_content, content);
  StartFollow(FollowOf(view->gameObject(), true), followTrans, followOffset);
}

void UITalkLogicClipBehaviour::OnBehaviourPause(const engine::Playable&, const engine::FrameData&) {
  auto view = Live(dialog);
  if (!view) return;
  view->gameObject()->SetActive(false);
  StopFollow(FollowOf(view->gameObject(), true));
}

// ---- assets ------------------------------------------------------------------------------
namespace {
// An asset stores a reference by its exposed name, and only the graph's resolver can turn that
// into a scene object. The result is kept as a weak handle, so a behaviour does not keep scene
// objects alive and has to check them with Live at each use.
template <class T>
engine::Handle<T> Resolved(const engine::ExposedReference<T>& ref, engine::PlayableGraph& graph) {
  return engine::Handle<T>(ref.Resolve(graph.GetResolver()));
}
}  // namespace

std::shared_ptr<engine::PlayableBehaviour> UIDialogLogicAsset::CreatePlayable(engine::PlayableGraph& graph,
                                                                              const std::shared_ptr<engine::GameObject>&) {
  // References are resolved once, here, and the settings are copied, so a later change to the
  // asset does not reach a behaviour that already exists.
  auto b = std::make_shared<UIDialogLogicClipBehaviour>();
  b->m_director = Resolved(m_director, graph);
  b->dialog = Resolved(dialog, graph);
  b->stepData = stepData;
  b->lastTime = lastTime;
  return b;
}

std::shared_ptr<engine::PlayableBehaviour> UIStepDialogAsset::CreatePlayable(engine::PlayableGraph& graph,
                                                                             const std::shared_ptr<engine::GameObject>&) {
  auto b = std::make_shared<UIStepDialogBehaviour>();
  b->m_director = Resolved(m_director, graph);
  b->stepDialogView = Resolved(stepDialogView, graph);
  b->select_Buttons_Labels = select_Buttons_Labels;
  b->firstStepData = firstStepData;
  b->caseDatas = caseDatas;
  b->lastTime = lastTime;
  return b;
}

std::shared_ptr<engine::PlayableBehaviour> UIOpreateLogicAsset::CreatePlayable(engine::PlayableGraph& graph,
                                                                               const std::shared_ptr<engine::GameObject>&) {
  auto b = std::make_shared<UIOpreateLogicClipBehaviour>();
  b->m_director = Resolved(m_director, graph);
  b->dialog = Resolved(dialog, graph);
  b->followTrans = Resolved(followTrans, graph);
  b->followOffset = followOffset;
  b->lastTime = lastTime;
  return b;
}

std::shared_ptr<engine::PlayableBehaviour> UITalkLogicAsset::CreatePlayable(engine::PlayableGraph& graph,
                                                                            const std::shared_ptr<engine::GameObject>&) {
  // No director and no lastTime are passed on, as talk clips never hold the timeline.
  auto b = std::make_shared<UITalkLogicClipBehaviour>();
  b->dialog = Resolved(dialog, graph);
  b->isLeft = isLeft;
  b->content = content;
  b->followTrans = Resolved(followTrans, graph);
  b->followOffset = followOffset;
  return b;
}

// ---- registration ------------------------------------------------------------------------
namespace {

// A list of strings as an array of texts.
template <class T>
std::function<Value(const T&)> GetStrings(std::vector<std::string> T::*member) {
  return [member](const T& t) {
    Args a = Args::Empty();
    for (const auto& s : t.*member) a.push_back(Value(s));
    return Value(a);
  };
}
template <class T>
std::function<void(T&, const Value&)> SetStrings(std::vector<std::string> T::*member) {
  // The list is cleared first, so a null value leaves it empty and a repeated load does not append
  // to the old entries.
  return [member](T& t, const Value& v) {
    (t.*member).clear();
    if (v.isNull()) return;
    for (size_t i = 0; i < v.asArray().size(); ++i) (t.*member).push_back(v.asArray().at(i).asString());
  };
}
template <class T>
std::function<Value(const T&)> GetStep(StepData T::*member) {
  // The record's layout is looked up by name when the accessor runs, not when it is built, so
  // "StepData" must be registered by the time a value is read or written.
  return [member](const T& t) { return Value(engine::TypeRegistry::Instance().RecordToArgs("StepData", &(t.*member))); };
}
template <class T>
std::function<void(T&, const Value&)> SetStep(StepData T::*member) {
  return [member](T& t, const Value& v) { engine::TypeRegistry::Instance().RecordFromArgs("StepData", &(t.*member), v); };
}
// An exposed reference, serialised as its exposed name.
template <class T, class R>
auto ExposedName(engine::ExposedReference<R> T::*member) {
  // Gives a getter and a setter as a pair, which the registration below unpacks. Only the name is
  // read or written; Resolved finds the object later, when the playable is created.
  return std::make_pair([member](const T& t) { return (t.*member).exposedName; },
                        [member](T& t, std::string v) { (t.*member).exposedName = std::move(v); });
}

}  // namespace

// Members are bound to string names, and other code here looks some of them up by these strings,
// so a renamed C++ member or type should keep its string.
void RegisterStoryDialogTypes() {
  auto& r = engine::TypeRegistry::Instance();
  r.Register<StepData>("StepData")
      .Field("isLeft", &StepData::isLeft)
      .Field("name", &StepData::name)
      .Field("content", &StepData::content)
      .Field("soundName", &StepData::soundName);
  // The element type is given by name and must be the one registered just above; the "CaseData"
  // list of UIStepDialogAsset depends on this entry in the same way.
  r.Register<CaseData>("CaseData").RecordListField("stepDatas", "StepData", &CaseData::stepDatas);
  r.Register<CGDialogView>("CGDialogView", "MonoBehaviour")
      .Field("leftRoot", &CGDialogView::leftRoot)
      .Field("rightRoot", &CGDialogView::rightRoot)
      .Field("leftSpineRoot", &CGDialogView::leftSpineRoot)
      .Field("rightSpineRoot", &CGDialogView::rightSpineRoot)
      .Field("leftTittle", &CGDialogView::leftTittle)
      .Field("leftContent", &CGDialogView::leftContent)
      .Field("rightTittle", &CGDialogView::rightTittle)
      .Field("rightContent", &CGDialogView::rightContent)
      .Field("nextButton", &CGDialogView::nextButton);
  // Only the scene wiring is registered. The button texts, the first line and the branches are not
  // fields here because the clip's behaviour supplies them on play.
  r.Register<StepDialogView>("StepDialogView", "MonoBehaviour")
      .Field("cgDialogView", &StepDialogView::cgDialogView)
      .Field("selectGroup", &StepDialogView::selectGroup)
      .RawField("select_Buttons", "Object[]",
                [](const StepDialogView& v) {
                  Args a = Args::Empty();
                  // A button that is gone still adds an entry, and the setter likewise adds one
                  // for each element. Dropping entries would shift the later buttons onto the
                  // wrong texts and branches, as these are matched by index.
                  for (const auto& b : v.select_Buttons) a.push_back(Value(std::static_pointer_cast<engine::Object>(b.lock())));
                  return Value(a);
                },
                [](StepDialogView& v, const Value& val) {
                  v.select_Buttons.clear();
                  if (val.isNull()) return;
                  for (size_t i = 0; i < val.asArray().size(); ++i)
                    v.select_Buttons.emplace_back(val.asArray().at(i).asObjectOf<engine::GameObject>());
                });
  r.Register<OpreateDialog>("OpreateDialog", "MonoBehaviour")
      .Field("zhunxin", &OpreateDialog::zhunxin)
      .Field("fireButton", &OpreateDialog::fireButton);
  r.Register<TalkDialogView>("TalkDialogView", "MonoBehaviour")
      .Field("Left", &TalkDialogView::Left)
      .Field("Right", &TalkDialogView::Right)
      .Field("left_content", &TalkDialogView::left_content)
      .Field("right_content", &TalkDialogView::right_content);

  {
    using A = UIDialogLogicAsset;
    auto [gd, sd] = ExposedName(&A::m_director);
    auto [gv, sv] = ExposedName(&A::dialog);
    r.Register<A>("UIDialogLogicAsset")
        .Property<std::string>("m_director", gd, sd)
        .Property<std::string>("dialog", gv, sv)
        .RawField("stepData", "StepData", GetStep(&A::stepData), SetStep(&A::stepData))
        .Field("lastTime", &A::lastTime);
  }
  {
    using A = UIStepDialogAsset;
    auto [gd, sd] = ExposedName(&A::m_director);
    auto [gv, sv] = ExposedName(&A::stepDialogView);
    r.Register<A>("UIStepDialogAsset")
        .Property<std::string>("m_director", gd, sd)
        .Property<std::string>("stepDialogView", gv, sv)
        .RawField("select_Buttons_Labels", "String[]", GetStrings(&A::select_Buttons_Labels),
                  SetStrings(&A::select_Buttons_Labels))
        .RawField("firstStepData", "StepData", GetStep(&A::firstStepData), SetStep(&A::firstStepData))
        .RecordListField("caseDatas", "CaseData", &A::caseDatas)
        .Field("lastTime", &A::lastTime);
  }
  {
    using A = UIOpreateLogicAsset;
    auto [gd, sd] = ExposedName(&A::m_director);
    auto [gv, sv] = ExposedName(&A::dialog);
    auto [gf, sf] = ExposedName(&A::followTrans);
    r.Register<A>("UIOpreateLogicAsset")
        .Property<std::string>("m_director", gd, sd)
        .Property<std::string>("dialog", gv, sv)
        .Property<std::string>("followTrans", gf, sf)
        .Field("followOffset", &A::followOffset)
        .Field("lastTime", &A::lastTime);
  }
  {
    using A = UITalkLogicAsset;
    auto [gv, sv] = ExposedName(&A::dialog);
    auto [gf, sf] = ExposedName(&A::followTrans);
    r.Register<A>("UITalkLogicAsset")
        .Property<std::string>("dialog", gv, sv)
        .Field("isLeft", &A::isLeft)
        .Field("content", &A::content)
        .Property<std::string>("followTrans", gf, sf)
        .Field("followOffset", &A::followOffset);
  }
}
