#pragma once
// Stopwatches on the engine's real-time clock (so tests drive them with the manual clock):
// named stopwatches, timing of single calls, and budgeted stopwatches for work that must stop
// once its share of a frame is used up. Main thread only.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/value/Value.h"

// Elapsed real time with whole-millisecond results.
class Stopwatch {
 public:
  void Start();
  void Stop();
  void Reset();    // stopped and zero
  void Restart();  // zero and running
  bool IsRunning() const { return running_; }
  int64_t ElapsedMilliseconds() const;

 private:
  double Elapsed() const;
  double accumulated_ = 0;  // seconds
  double startedAt_ = 0;
  bool running_ = false;
};

struct StopwatchType {
  static constexpr const char* ExcelTools = "ExcelTools";
  static constexpr const char* IconToObjectDictionary = "IconToObjectDictionary";
  static constexpr const char* ExploreSceneToObjectDictionary = "ExploreSceneToObjectDictionary";
  static constexpr const char* SwitchSceneUseTime = "SwitchSceneUseTime";
};

enum class StopwatchUseType : int32_t {
  OneFrame = 0,
  TwoThirdOfTheFrame = 1,
  HalfTheFrame = 2,
  OneThirdOfTheFrame = 3,
  OneFiveOfTheFrame = 4,
};

class StopwatchItem {
 public:
  static constexpr int64_t OneFrame = 24;
  static constexpr int64_t TwoThirdOfTheFrame = 16;
  static constexpr int64_t HalfTheFrame = 12;
  static constexpr int64_t OneThirdOfTheFrame = 8;
  static constexpr int64_t OneFiveOfTheFrame = 4;

  StopwatchItem(int64_t checkTime, bool isStart);
  StopwatchItem(StopwatchUseType useType, bool isStart);

  int64_t ElapsedMilliseconds() const { return stopwatch.ElapsedMilliseconds(); }
  // False while stopped; otherwise whether the budget is used up.
  bool CheckTimeOver() const;
  void Start() { stopwatch.Start(); }
  void Stop() { stopwatch.Stop(); }
  void Reset() { stopwatch.Reset(); }
  void ResetAndStart() { stopwatch.Restart(); }

  Stopwatch stopwatch;
  int64_t checkTime = std::numeric_limits<int64_t>::max();
};

class StopwatchHelper {
 public:
  using StopwatchTestFunc = std::function<void()>;
  using StopwatchTestReturnObjectFunc = std::function<Value()>;

  // A method to invoke by reflection: its parameter kinds and an invoker that receives the
  // target and the argument array (out and by-reference results are written back into it).
  struct MethodInfo {
    enum class Param { In, Out, Ref, Retval };
    std::string name;
    std::vector<Param> parameters;
    std::function<Value(const Value& target, Args& parameters)> invoke;
  };

  // Creates the named stopwatch when missing, then zeroes and starts it.
  static void Start(const std::string& stopwatchType);
  static void Stop(const std::string& stopwatchType);
  static void Reset(const std::string& stopwatchType);
  // Elapsed whole milliseconds / 1000; 0 for an unknown name.
  static float ElapsedSeconds(const std::string& stopwatchType);

  // Time one call. A missing callback returns at once (the object form returns a boxed 0);
  // an exception is written to the engine's error log and gives 0 ms and a null result.
  static void StopwatchFunc(const StopwatchTestFunc& func, int64_t& milliseconds);
  static Value StopwatchFunc(const StopwatchTestReturnObjectFunc& func, int64_t& milliseconds);
  // Time one reflective invocation (target null for a static method). An exception is
  // written as an information line and gives 0 ms, a null result and null out-values.
  // `outrefParameters` receives, in order, the arguments at the out and return-value
  // parameter positions.
  static Value StopwatchFunc(const Value& objClass, const MethodInfo* mi, Args parameters, Args& outrefParameters,
                             int64_t& milliseconds);
  static Value StopwatchFunc(const Value& objClass, const MethodInfo* mi, Args parameters, int64_t& milliseconds);

  static const std::map<std::string, Stopwatch>& stopwatchDictionary();
  static void ResetForTests();

 private:
  static Value Invoke(const Value& objClass, const MethodInfo* mi, Args& parameters, Args* outref,
                      int64_t& milliseconds);
};
