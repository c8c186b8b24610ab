#pragma once
// Main-thread timers, advanced by one Update per frame:
//  - repeating timers by int handle: the callback runs every `delay` seconds of real time
//    with the number of whole periods elapsed, until `maxCount` periods are used up or the
//    timer is removed; handles are never reused;
//  - countdown bars by string key: a slider and a label showing the time left until an end
//    time on the server clock, removed with a finish callback once the end has passed.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The widget sides of a countdown bar (the widget toolkit's slider and label implement
// them). A widget that is also an engine object raises the destroyed-object error once it
// is destroyed.
class ITimerSlider {
 public:
  virtual ~ITimerSlider() = default;
  virtual void SetSliderValue(float value) = 0;
};
class ITimerLabel {
 public:
  virtual ~ITimerLabel() = default;
  virtual void SetLabelText(const std::string& text) = 0;
};

class TimerManager {
 public:
  using TimerCallBack = std::function<void(int32_t)>;
  using FinishCallBack = std::function<void()>;

  struct TimerEntity {
    int32_t id = 0;
    float delay = 0;
    float oldTime = 0;
    int32_t maxCount = 0;
    TimerCallBack callBack;
    bool isRemove = false;
  };

  struct TimerInfo {
    std::string Id;
    std::shared_ptr<ITimerSlider> progress;
    std::shared_ptr<ITimerLabel> LB_Time;
    int64_t startTime = 0;
    int64_t endTime = 0;
    FinishCallBack finish;
  };

  struct TimerAcross {
    std::string Id;
    int64_t startTime = 0;
    int64_t endTime = 0;
    FinishCallBack finish;
  };

  static TimerManager& Instance();
  // A fresh manager; handles restart at 1.
  static void ResetForTests();

  int32_t Add(TimerCallBack callBack, float delay, int32_t maxCount, bool immediate);
  void Add(int32_t& id, TimerCallBack callBack, float delay, int32_t maxCount, bool immediate);
  void Remove(int32_t id);
  void RemoveRef(int32_t& id);  // Remove(ref id): removes, then id = -1

  void AddTimer(const std::string& id, std::shared_ptr<ITimerSlider> progress, std::shared_ptr<ITimerLabel> lb,
                int64_t startTime, int64_t endTime, FinishCallBack finish);
  void RemoveTimer(const std::string& id);
  void ShowTimerData(const std::string& id, const std::shared_ptr<ITimerSlider>& progress,
                     const std::shared_ptr<ITimerLabel>& lb, int64_t startTime, int64_t endTime,
                     const FinishCallBack& finish);
  // Registers a day-crossing record; nothing reads these.
  void AddTimerAcrossDay(const std::string& id, int64_t startTime, FinishCallBack finish);

  void Update();

  // Introspection.
  int32_t count() const { return count_; }
  const TimerEntity* Find(int32_t id) const;
  bool HasTimer(const std::string& id) const { return timerInfoDic.count(id) != 0; }
  size_t TimerInfoCount() const { return timerInfoDic.size(); }

 private:
  void UpdateBars();
  void UpdateTimers();
  void RemoveAt(size_t i);

  static int32_t TimeId;  // next handle

  std::map<std::string, TimerInfo> timerInfoDic;
  std::map<std::string, TimerAcross> timerAcrossDic;
  // Entities live at stable addresses owned by the map; the list keeps creation order.
  std::unordered_map<int32_t, std::unique_ptr<TimerEntity>> timerDic;
  std::vector<TimerEntity*> timerList;
  int32_t count_ = 0;
  std::vector<std::string> barKeys_;  // reused snapshot of bar keys
};
