#pragma once
// LoadingView: the full-screen loading view (layer Default, not full-screen). While shown it
// ticks every 0.05 s and drives its progress bar from the global loading step and the load
// queue's progress: step k owns the share of row k of "Text/loading_content". Shown with
// exactly two elements [logo, seconds] it runs the fast-switch mode instead, filling the bar
// over the given time. It listens on bus 1098 to hide or show its object without closing.
// Taps: 15 on the logo open the log viewer; help sends the SDK's FAQ command; repair opens
// "RepairView". Owned by a shared_ptr (the bus holds it strongly while it is shown).
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "core/ConfigManager.h"
#include "core/Message.h"
#include "core/XRandom.h"
#include "engine/object/GameObject.h"
#include "shell/views/loading/LoadingConfigs.h"
#include "ui/View.h"

namespace engine {
class UILabel;
class UISlider;
class UITexture;
}  // namespace engine

class LoadingView : public View, public IMessage, public std::enable_shared_from_this<LoadingView> {
 public:
  static constexpr const char* kName = "LoadingView";
  static constexpr UILayer kLayer = UILayer::Default;
  static constexpr float kTickSeconds = 0.05f;
  static constexpr int32_t kLogoTaps = 15;

  LoadingView();

  // Widgets (found by Start).
  std::shared_ptr<engine::UISlider> progress;          // "Bottom/Progress"
  std::shared_ptr<engine::UILabel> progressLab;        // "Bottom/ProgressLab"
  std::shared_ptr<engine::UILabel> playerIdLab;        // "Bottom/PlayerId"
  std::shared_ptr<engine::UILabel> tipsLab;            // "Bottom/tips"
  std::shared_ptr<engine::UILabel> versionLab;         // "Bottom/version"
  std::shared_ptr<engine::GameObject> logo;            // "Center/logo"
  std::shared_ptr<engine::GameObject> logoTap;         // "Center/Logo"
  std::shared_ptr<engine::UITexture> bg;               // "Center/Bg"
  std::shared_ptr<engine::GameObject> flagAnimation;   // "Center/FlagAnimation"
  std::shared_ptr<engine::GameObject> ageIconAnim;     // "Center/AgeIconAnim"
  std::shared_ptr<engine::GameObject> customServiceBtn;  // "TopLeft/customService"
  std::shared_ptr<engine::GameObject> repairBtn;       // "TopRight/repair"
  // The full-screen texture that receives the blur view's output ("Center/textEffectTexture").
  static inline engine::Handle<engine::UITexture> textEffectTexture;

  int32_t timeId = -1;
  float timer = 0;
  double animStartTime = 0;
  float animLastTime = 3;
  bool showFastSwitch = false;
  int32_t clickNum = 0;
  std::shared_ptr<const ConfigList<LoadingTipsConfig>> tipsConfig;
  std::shared_ptr<const ConfigList<LoadingContentConfig>> contentsConfig;

  void Start() override;
  // Fits the background, then makes its width height x 1280 / 2048.
  void Adaptive() override;
  // [] | [logo (bool)] | [logo (bool), seconds (number)]; a bad shape raises before anything
  // changes.
  void Show(const Args& data) override;
  void Hide() override;
  // 1098 [active (bool)]: activates or deactivates the view's object; other ids are ignored.
  void RecvMsg(int32_t cmd, const Args& data) override;

  void TimerCallBack(int32_t value);
  void SetMsg(float num);
  // w(1) + ... + w(s - 1) of the current step s; nullopt when the table is too short.
  std::optional<float> GetCurrentSum() const;
  void SetPlayerId();
  void OnClickLogo();
  void customServiceBtnClick();
  void repairBtnClick();
  void ShowTips() {}
  void OnFlagAnimFinish() {}
  void OnProgressAnimFinish() {}
  void OnIconAnimFinish(float) {}

  // The share w(k) of step k (1-based); nullopt when the table has no row k.
  std::optional<float> Share(int32_t k) const;
  // The row index of the next tip: any row but the last (the only one when there is one);
  // nullopt for an empty table.
  static std::optional<size_t> TipIndex(size_t rows, XRandom& random);

 private:
  void ShowTip();
  // LuaUtils.AddClick with the press-scale option.
  static void AddClickWithScale(const std::shared_ptr<engine::GameObject>& go, std::function<void()> f);
  int32_t tipTicks_ = 0;
  XRandom random_;
};
