/*
 * Drives the loading screen from a repeating timer that Show starts and Hide stops. Start must
 * have found the widgets before Show runs, because Show uses them unchecked. Each tick reads the
 * global loading step and either fills the bar by elapsed time (fast switch) or combines the load
 * queue's progress with the per-step shares from the contents table. The table is optional:
 * without it the bar stands still in steps 1 to 6 while the text still follows the step.
 */
#include "shell/views/loading/LoadingView.h"

#include <algorithm>
#include <cmath>

#include "core/DatabaseManager.h"
#include "core/DotNetFormat.h"
#include "core/Global.h"
#include "core/LanguageManager.h"
#include "core/MsgCMD.h"
#include "core/TimerManager.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UIControls.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIProgressBar.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "platform/HalcykInterface.h"
#include "resources/LoadManager.h"
#include "resources/ResourceManager.h"
#include "resources/update/ResourcesUpdateManager.h"
#include "scripting/lua/LuaUtils.h"
#include "shell/ArgsReader.h"

namespace {
std::string Pre(const std::string& key) { return LanguageManager::Instance().GetPreLanguage(key); }

// Number element i of a show array (any boxed number), as a float.
float NumberArg(const ArgsReader& r, size_t i, const std::string& what) {
  const Value& v = r.At(i);
  if (!v.isNumber()) errors::InvalidCast(what + ": argument " + std::to_string(i) + " is " + v.typeName() + ", expected Single");
  return static_cast<float>(v.toDouble());
}
}  // namespace

LoadingView::LoadingView() {
  viewName = kName;
  layer = kLayer;
}

// The click handler is set on each call, but the scale component is added at most once and just to
// sprites lower than 300, so large click areas get no press animation.
void LoadingView::AddClickWithScale(const std::shared_ptr<engine::GameObject>& go, std::function<void()> f) {
  SetClick(go, std::move(f));
  if (go->GetComponent<engine::UIButtonScale>()) return;
  auto sprite = go->GetComponent<engine::UISprite>();
  if (sprite && sprite->height() < 300) go->AddComponent<engine::UIButtonScale>();
}

void LoadingView::Start() {
  progress = GetComponent<engine::UISlider>("Bottom/Progress");
  progressLab = Label("Bottom/ProgressLab");
  playerIdLab = Label("Bottom/PlayerId");
  tipsLab = Label("Bottom/tips");
  tipsLab->gameObject()->SetActive(false);
  versionLab = Label("Bottom/version");
  logo = GetChildGO("Center/logo");
  logoTap = GetChildGO("Center/Logo");
  bg = GetComponent<engine::UITexture>("Center/Bg");
  flagAnimation = GetChildGO("Center/FlagAnimation");
  ageIconAnim = GetChildGO("Center/AgeIconAnim");
  customServiceBtn = GetChildGO("TopLeft/customService");
  repairBtn = GetChildGO("TopRight/repair");
  if (!progress) errors::NullReference("Bottom/Progress has no slider");
  if (!bg) errors::NullReference("Center/Bg has no texture");

  // Hands the texture already on the background to ResTools under "loading3", the same name Show
  // asks for when its array is empty. The cast gives null if the texture is not a Texture2D.
  ResTools::SetTexture("loading3", std::dynamic_pointer_cast<engine::Texture2D>(bg->mainTexture()));
  auto effect = GetComponent<engine::UITexture>("Center/textEffectTexture");
  if (!effect) errors::NullReference("Center/textEffectTexture has no texture");
  effect->SetDimensions(Global::designWidth, Global::designHeight);
  // The handle is static, so code without a pointer to this view can reach the texture; Hide locks
  // it and clears its image.
  textEffectTexture = effect;
  SetClick(logoTap, [this] { OnClickLogo(); });
  SetBackgroundUITextureFit(bg, false);

  // When there is no pre-instance both tables stay null. Share then returns nullopt and ShowTip
  // returns early, so neither needs a separate check by its callers.
  if (ConfigManager* pre = ConfigManager::PreInstance()) {
    RegisterLoadingConfigTypes();
    tipsConfig = pre->GetConfig<LoadingTipsConfig>("Text/loading_tips");
    contentsConfig = pre->GetConfig<LoadingContentConfig>("Text/loading_content");
  }
  SetLabel("TopLeft/customService/label", Pre("account_contact_support_button"));
  AddClickWithScale(customServiceBtn, [this] { customServiceBtnClick(); });
  AddClickWithScale(repairBtn, [this] { repairBtnClick(); });
}

void LoadingView::Adaptive() {
  if (!bg) return;
  SetBackgroundUITextureFit(bg, false);
  // The fit above has to come first, since the width is derived from the height it leaves: 2048
  // gives 1280 and 1000 gives 625. The 64-bit product cannot overflow for an int height, and the
  // division truncates.
  const int64_t width = static_cast<int64_t>(bg->height()) * 1280 / 2048;
  bg->setWidth(static_cast<int>(width));
}

void LoadingView::Show(const Args& data) {
  ArgsReader r(data, "LoadingView.Show");
  // Read every element first: a bad shape changes nothing.
  const bool withLogo = r.size() > 0 && r.Bool(0);
  // The element count alone selects the mode: [true, 3] is a fast switch of 3 seconds, while
  // [true] is a normal load with the logo.
  const bool fastSwitch = r.size() == 2;
  const float lastTime = fastSwitch ? NumberArg(r, 1, "LoadingView.Show") : 0.0f;

  logo->SetActive(false);
  // With the logo the background keeps its current texture; [false] loads "loadingLevel" and an
  // empty array loads "loading3".
  if (r.size() > 0) {
    if (withLogo) logo->SetActive(true);
    else LuaUtils::SetUITexture("Loading", "loadingLevel", bg, false);
  } else {
    LuaUtils::SetUITexture("Loading", "loading3", bg, false);
  }
  // A positive id means a timer is already running, so calling Show twice in a row does not add a
  // second one. The callback holds a weak pointer, so the timer does not keep the view alive and a
  // late tick does nothing.
  if (timeId <= 0) {
    std::weak_ptr<LoadingView> weak = weak_from_this();
    TimerManager::Instance().Add(
        timeId,
        [weak](int32_t value) {
          if (auto self = weak.lock()) self->TimerCallBack(value);
        },
        kTickSeconds, std::numeric_limits<int32_t>::max(), true);
  }
  timer = 0;
  tipTicks_ = 0;
  if (fastSwitch) {
    animStartTime = engine::Time::realtimeSinceStartupAsDouble();
    animLastTime = lastTime;
    Global::loadStep = 4;
    showFastSwitch = true;
  }
  flagAnimation->SetActive(false);
  ageIconAnim->SetActive(false);
  bg->gameObject()->SetActive(true);
  versionLab->gameObject()->SetActive(true);
  versionLab->setText("V" + engine::Application::version());
  // The view must already be owned by a shared_ptr here, otherwise shared_from_this throws
  // bad_weak_ptr.
  if (auto self = shared_from_this()) Message::Instance().Add(MsgCMD::SetLoadingViewObjectEnable, self);
}

// Undoes what Show set up: the timer, the bus entry and the fast-switch flag. The bar and tap
// count go back to zero so that the next Show does not inherit them. Loading is resumed and the
// scene music checked here as well, so hiding the view affects more than its widgets.
void LoadingView::Hide() {
  showFastSwitch = false;
  if (auto effect = textEffectTexture.lock()) effect->setMainTexture(nullptr);
  TimerManager::Instance().RemoveRef(timeId);
  if (progress) progress->setValue(0);
  clickNum = 0;
  animStartTime = static_cast<double>(std::numeric_limits<float>::max());
  LoadManager::Instance().ResumeLoad();
  PlayerDatabase::CheckSceneMusic();
  Message::Instance().Remove(MsgCMD::SetLoadingViewObjectEnable, this);
}

void LoadingView::RecvMsg(int32_t cmd, const Args& data) {
  if (cmd != MsgCMD::SetLoadingViewObjectEnable) return;
  ArgsReader r(data, "LoadingView.RecvMsg 1098");
  const bool active = r.Bool(0);
  if (auto go = Instance()) go->SetActive(active);
}

std::optional<float> LoadingView::Share(int32_t k) const {
  if (!contentsConfig || k < 1 || static_cast<size_t>(k) > contentsConfig->size()) return std::nullopt;
  // Table values are percentages: a loading_value of 25 gives a share of 0.25. Step k reads index
  // k - 1, which the test above has already bounded.
  return static_cast<float>((*contentsConfig)[static_cast<size_t>(k - 1)]->loading_value) / 100.0f;
}

std::optional<float> LoadingView::GetCurrentSum() const {
  float sum = 0;
  // The current step is left out because its share is earned gradually. At step 1 the loop does
  // not run and the sum is 0; one missing row voids the whole sum.
  for (int32_t k = 1; k < Global::loadStep; ++k) {
    auto w = Share(k);
    if (!w) return std::nullopt;
    sum += *w;
  }
  return sum;
}

std::optional<size_t> LoadingView::TipIndex(size_t rows, XRandom& random) {
  if (rows == 0) return std::nullopt;
  if (rows == 1) return 0;
  // Zero rows were handled above, so rows - 1 cannot wrap around. The cap keeps the cast to
  // int32_t in range.
  const size_t bound = std::min<size_t>(rows - 1, static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  return static_cast<size_t>(random.nextInt(static_cast<int32_t>(bound)));
}

void LoadingView::ShowTip() {
  if (!tipsConfig) return;
  auto index = TipIndex(tipsConfig->size(), random_);
  if (!index) return;
  tipsLab->setText(Pre((*tipsConfig)[*index]->key));
}

void LoadingView::TimerCallBack(int32_t) {
  if (!progress) return;
  const int32_t s = Global::loadStep;
  // Fast switch ignores the load queue and the shares. With a duration of 3, 1.5 seconds after
  // Show the bar stands at 0.5, and it stays at 1 from 3 seconds on. Step 100, or a duration that
  // is not positive, fills it at once.
  if (showFastSwitch) {
    float v = 1;
    if (s != 100) {
      const double elapsed = engine::Time::realtimeSinceStartupAsDouble() - animStartTime;
      const double f = animLastTime > 0 ? elapsed / animLastTime : 1.0;
      v = std::isnan(f) ? 1.0f : static_cast<float>(std::min(1.0, f));
    }
    progress->setValue(v);
    progressLab->setText(Pre("loading_content_5"));
    return;
  }
  if (s == 100) return;
  const float f = LoadManager::Instance().GetProgress() * 0.01f;
  timer += 0.1f;
  // 100 ticks of 0.05 seconds make a new tip about every 5 seconds; Show resets the count.
  if (++tipTicks_ >= 100) {
    tipTicks_ = 0;
    ShowTip();
  }
  std::optional<float> bar;
  if (s == 1) {
    if (auto w = Share(1)) bar = f * *w;
  } else if (s >= 2 && s <= 6) {
    auto sum = GetCurrentSum();
    auto w = Share(s);
    if (sum && w) bar = *sum + f * *w;
  } else if (s > 6) {
    bar = f;
  }
  // A missing or zero value leaves the bar where it was, so it does not drop to empty when a step
  // has no share or nothing is queued.
  if (bar && *bar > 0) progress->setValue(*bar);
  SetMsg(f);
  if (s >= 1) SetPlayerId();
}

void LoadingView::SetMsg(float) {
  const int32_t s = Global::loadStep;
  if (s == 0) {
    progressLab->setText(Pre("loading_content_0"));
  } else if (s == 2) {
    const auto& update = ResourcesUpdateManager::Instance();
    // Until there is something to download the label keeps its previous text. Sizes are shown in
    // units of 1024 * 1024 bytes with two decimals, so 1572864 bytes read 1.50.
    if (update.DownloadSumCount() > 0) {
      auto mib = [](int64_t bytes) {
        return DotNetFormat::FormatFloat(static_cast<float>(bytes) / 1024.0f / 1024.0f, "F2");
      };
      progressLab->setText(DotNetFormat::Format(
          Pre("loading_content_1"), Args{Value(mib(update.DownloadedSize())), Value(mib(update.DownloadSumSize()))}));
    }
  } else {
    // Steps above 5 share the text of step 5, so step 9 shows "loading_content_5".
    progressLab->setText(Pre("loading_content_" + std::to_string(std::min(s, 5))));
  }
}

void LoadingView::SetPlayerId() {
  // The line carries a platform user id only with the second publisher SDK layer, which the
  // system never switches on.
  playerIdLab->setText("");
}

void LoadingView::OnClickLogo() {
  // The first 14 taps just count; the 15th resets the counter and opens the log, so another 15 are
  // needed to open it again.
  if (++clickNum < kLogoTaps) return;
  clickNum = 0;
  Global::ShowLog();
}

void LoadingView::customServiceBtnClick() {
  HalcykInterface::SendCmd("sdkcmd_call_custom_func",
                           LuaUtils::WrapperJson(std::string("openFAQView"), std::string(), nullptr));
}

void LoadingView::repairBtnClick() { Services::View().Show("RepairView", Args::Empty()); }
