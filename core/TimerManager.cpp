#include "core/TimerManager.h"

#include <cmath>
#include <limits>

#include "core/ClockText.h"
#include "core/DatabaseManager.h"
#include "engine/value/ScriptError.h"
#include "engine/object/Object.h"
#include "engine/runtime/Time.h"

int32_t TimerManager::TimeId = 1;

namespace {

std::unique_ptr<TimerManager>& Slot() {
  static std::unique_ptr<TimerManager> inst = std::make_unique<TimerManager>();
  return inst;
}

// Whole periods in a single-precision quotient; NaN, infinities and values outside int32
// count as no whole period.
int32_t WholePeriods(float q) {
  if (!std::isfinite(q)) return 0;
  float t = std::trunc(q);
  if (t < -2147483648.0f || t >= 2147483648.0f) return 0;
  return static_cast<int32_t>(t);
}

template <class W>
void CheckWidget(const std::shared_ptr<W>& w) {
  if (!w) errors::NullReference();
  if (auto* o = dynamic_cast<const engine::Object*>(w.get())) o->CheckAlive();
}

}  // namespace

TimerManager& TimerManager::Instance() { return *Slot(); }

void TimerManager::ResetForTests() {
  Slot() = std::make_unique<TimerManager>();
  TimeId = 1;
}

int32_t TimerManager::Add(TimerCallBack callBack, float delay, int32_t maxCount, bool immediate) {
  auto t = std::make_unique<TimerEntity>();
  if (TimeId == std::numeric_limits<int32_t>::max()) errors::Overflow("Timer handles are used up.");
  t->id = TimeId++;
  t->delay = delay;
  t->oldTime = engine::Time::realtimeSinceStartup();
  t->maxCount = maxCount;
  t->callBack = std::move(callBack);
  if (immediate) {
    if (!t->callBack) errors::NullReference();
    t->callBack(1);
  }
  int32_t id = t->id;
  TimerEntity* raw = t.get();
  timerDic.emplace(id, std::move(t));
  timerList.push_back(raw);
  ++count_;
  return id;
}

void TimerManager::Add(int32_t& id, TimerCallBack callBack, float delay, int32_t maxCount, bool immediate) {
  if (id <= 0) {
    id = Add(std::move(callBack), delay, maxCount, immediate);
    return;
  }
  if (immediate) {
    if (!callBack) errors::NullReference();
    callBack(1);
  }
}

void TimerManager::Remove(int32_t id) {
  auto it = timerDic.find(id);
  if (it != timerDic.end()) it->second->isRemove = true;
}

void TimerManager::RemoveRef(int32_t& id) {
  Remove(id);
  id = -1;
}

const TimerManager::TimerEntity* TimerManager::Find(int32_t id) const {
  auto it = timerDic.find(id);
  return it == timerDic.end() ? nullptr : it->second.get();
}

void TimerManager::AddTimer(const std::string& id, std::shared_ptr<ITimerSlider> progress,
                            std::shared_ptr<ITimerLabel> lb, int64_t startTime, int64_t endTime,
                            FinishCallBack finish) {
  if (timerInfoDic.count(id)) return;  // the existing bar is kept
  timerInfoDic.emplace(id, TimerInfo{id, std::move(progress), std::move(lb), startTime, endTime, std::move(finish)});
}

void TimerManager::RemoveTimer(const std::string& id) { timerInfoDic.erase(id); }

void TimerManager::AddTimerAcrossDay(const std::string& id, int64_t startTime, FinishCallBack finish) {
  timerAcrossDic[id] = TimerAcross{id, startTime, 0, std::move(finish)};
}

void TimerManager::ShowTimerData(const std::string& id, const std::shared_ptr<ITimerSlider>& progress,
                                 const std::shared_ptr<ITimerLabel>& lb, int64_t startTime, int64_t endTime,
                                 const FinishCallBack& finish) {
  int64_t now = DatabaseManager::SysTime();
  if (now <= endTime) {
    CheckWidget(lb);
    CheckWidget(progress);
    int64_t left = endTime - now;
    lb->SetLabelText(GameUtils::GetTimeHMS(left > std::numeric_limits<int32_t>::max()
                                               ? std::numeric_limits<int32_t>::max()
                                               : static_cast<int32_t>(left)));
    float done = static_cast<float>(now - startTime);
    float total = static_cast<float>(endTime - startTime);
    // A bar of zero length stands at its end.
    progress->SetSliderValue(total == 0.0f ? 1.0f : done / total);
  } else {
    FinishCallBack f = finish;  // the bar (and the caller's reference into it) goes away first
    timerInfoDic.erase(id);
    if (f) f();
  }
}

void TimerManager::UpdateBars() {
  if (timerInfoDic.empty()) return;
  // Walk a snapshot of the keys, so that a finish that adds or removes bars is safe; a bar
  // removed by an earlier finish is skipped, a bar added by one waits for the next frame.
  size_t n = 0;
  for (const auto& [key, info] : timerInfoDic) {
    if (n < barKeys_.size())
      barKeys_[n].assign(key);
    else
      barKeys_.push_back(key);
    ++n;
  }
  for (size_t i = 0; i < n; ++i) {
    auto it = timerInfoDic.find(barKeys_[i]);
    if (it == timerInfoDic.end()) continue;
    // Copies keep the widgets and finish alive if the bar is dropped meanwhile.
    TimerInfo& b = it->second;
    auto progress = b.progress;
    auto lb = b.LB_Time;
    auto finish = b.finish;
    // The key comes from the snapshot, not the entry: a finished bar erases its entry while the
    // key is still in use.
    ShowTimerData(barKeys_[i], progress, lb, b.startTime, b.endTime, finish);
  }
}

void TimerManager::RemoveAt(size_t i) {
  TimerEntity* t = timerList[i];
  timerList.erase(timerList.begin() + static_cast<std::ptrdiff_t>(i));
  --count_;
  timerDic.erase(t->id);  // frees the entity and its callback
}

void TimerManager::UpdateTimers() {
  if (count_ <= 0) return;
  float now = engine::Time::realtimeSinceStartup();
  size_t i = 0;
  while (i < static_cast<size_t>(count_)) {
    TimerEntity* t = timerList[i];
    if (!t->isRemove) {
      int32_t k = WholePeriods((now - t->oldTime) / t->delay);
      if (k < 1) {
        ++i;
        continue;
      }
      int64_t left = static_cast<int64_t>(t->maxCount) - k;
      t->maxCount = left < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                                : static_cast<int32_t>(left);
      t->oldTime += t->delay * static_cast<float>(k);
      bool last = t->maxCount <= 0;
      try {
        if (!t->callBack) errors::NullReference();
        t->callBack(k);
      } catch (...) {
        // The error reaches the caller of Update; a used-up timer is still dropped. The
        // callback may have added timers, but t keeps its position (only this walk removes).
        if (last) RemoveAt(i);
        throw;
      }
      if (t->maxCount > 0) {
        ++i;
        continue;
      }
    }
    RemoveAt(i);
  }
}

void TimerManager::Update() {
  UpdateBars();
  UpdateTimers();
}
