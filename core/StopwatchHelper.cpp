/*
 * Measures elapsed time on the engine clock, for stopwatches kept by name and for single calls.
 * Named ones live in one map shared by the whole process, filled by Start and read or changed by
 * the other name-based calls. The call-timing functions use a local Stopwatch instead; when the
 * callee throws a std::exception they log it and report 0 milliseconds. Both method overloads end
 * in Invoke, which can also gather the output parameters.
 */
#include "core/StopwatchHelper.h"

#include <cmath>

#include "engine/runtime/Engine.h"
#include "engine/runtime/Log.h"

namespace {
double Now() { return engine::Engine::Instance().clock().Now(); }

std::map<std::string, Stopwatch>& Watches() {
  static std::map<std::string, Stopwatch> w;
  return w;
}
}  // namespace

// ---- Stopwatch ---------------------------------------------------------------------------

void Stopwatch::Start() {
  // A second Start while running must not move startedAt_, or the time since the first would be
  // lost.
  if (running_) return;
  startedAt_ = Now();
  running_ = true;
}

void Stopwatch::Stop() {
  if (!running_) return;
  // Stretches add up: running 2 seconds, pausing and running 3 more gives 5.
  accumulated_ += Now() - startedAt_;
  running_ = false;
}

void Stopwatch::Reset() {
  accumulated_ = 0;
  running_ = false;
}

void Stopwatch::Restart() {
  accumulated_ = 0;
  startedAt_ = Now();
  running_ = true;
}

double Stopwatch::Elapsed() const { return accumulated_ + (running_ ? Now() - startedAt_ : 0.0); }

// 1.005 seconds times 1000 comes out as 1004.9999999999999 in binary, which would floor to 1004;
// with the bias it gives 1005.
int64_t Stopwatch::ElapsedMilliseconds() const {
  // Whole milliseconds; the tiny bias absorbs binary noise of decimal clock steps.
  return checked::ToInt64(std::floor(Elapsed() * 1000.0 + 1e-6));
}

// ---- StopwatchItem -------------------------------------------------------------------------

StopwatchItem::StopwatchItem(int64_t checkTime_, bool isStart) : checkTime(checkTime_) {
  if (isStart) stopwatch.Start();
}

StopwatchItem::StopwatchItem(StopwatchUseType useType, bool isStart) {
  switch (useType) {
    case StopwatchUseType::OneFrame: checkTime = OneFrame; break;
    case StopwatchUseType::TwoThirdOfTheFrame: checkTime = TwoThirdOfTheFrame; break;
    case StopwatchUseType::HalfTheFrame: checkTime = HalfTheFrame; break;
    case StopwatchUseType::OneThirdOfTheFrame: checkTime = OneThirdOfTheFrame; break;
    case StopwatchUseType::OneFiveOfTheFrame: checkTime = OneFiveOfTheFrame; break;
  }
  if (isStart) stopwatch.Start();
}

bool StopwatchItem::CheckTimeOver() const {
  return stopwatch.IsRunning() && stopwatch.ElapsedMilliseconds() >= checkTime;
}

// ---- StopwatchHelper --------------------------------------------------------------------------

void StopwatchHelper::Start(const std::string& stopwatchType) { Watches()[stopwatchType].Restart(); }

void StopwatchHelper::Stop(const std::string& stopwatchType) {
  // find is used rather than operator[], so an unknown name is ignored and not added to the map.
  auto it = Watches().find(stopwatchType);
  if (it != Watches().end()) it->second.Stop();
}

void StopwatchHelper::Reset(const std::string& stopwatchType) {
  auto it = Watches().find(stopwatchType);
  if (it != Watches().end()) it->second.Reset();
}

float StopwatchHelper::ElapsedSeconds(const std::string& stopwatchType) {
  auto it = Watches().find(stopwatchType);
  if (it == Watches().end()) return 0.0f;
  // Resolution is whole milliseconds: 1.2345 seconds gives 1234 and then 1.234.
  return static_cast<float>(it->second.ElapsedMilliseconds()) / 1000.0f;
}

void StopwatchHelper::StopwatchFunc(const StopwatchTestFunc& func, int64_t& milliseconds) {
  milliseconds = 0;
  if (!func) return;
  try {
    Stopwatch sw;
    sw.Start();
    func();
    sw.Stop();
    milliseconds = sw.ElapsedMilliseconds();
  } catch (const std::exception& e) {
    engine::Debug::LogException(e);
  }
}

Value StopwatchHelper::StopwatchFunc(const StopwatchTestReturnObjectFunc& func, int64_t& milliseconds) {
  milliseconds = 0;
  // An empty func yields the integer 0, while a func that throws yields a default Value.
  if (!func) return Value(int32_t{0});
  try {
    Stopwatch sw;
    sw.Start();
    Value result = func();
    sw.Stop();
    milliseconds = sw.ElapsedMilliseconds();
    return result;
  } catch (const std::exception& e) {
    engine::Debug::LogException(e);
    return Value();
  }
}

Value StopwatchHelper::Invoke(const Value& objClass, const MethodInfo* mi, Args& parameters, Args* outref,
                              int64_t& milliseconds) {
  milliseconds = 0;
  if (!mi || !mi->invoke) {
    // Null marks that no call completed; a completed call without outputs gives an empty Args
    // instead.
    if (outref) *outref = Args::Null();
    return Value();
  }
  Value result;
  try {
    Stopwatch sw;
    sw.Start();
    result = mi->invoke(objClass, parameters);
    sw.Stop();
    milliseconds = sw.ElapsedMilliseconds();
  } catch (const std::exception& e) {
    const auto* se = dynamic_cast<const ScriptError*>(&e);
    engine::Debug::Log(se ? se->describe() : std::string("Exception: ") + e.what());
    milliseconds = 0;
    if (outref) *outref = Args::Null();
    return Value();
  }
  if (outref) {
    Args collected = Args::Empty();
    // Outputs are read back from the same Args given to the call and packed in order: if only
    // parameters 1 and 3 are Out or Retval, they become entries 0 and 1.
    for (size_t i = 0; i < mi->parameters.size(); ++i) {
      const auto kind = mi->parameters[i];
      if (kind == MethodInfo::Param::Out || kind == MethodInfo::Param::Retval) collected.push_back(parameters.get(i));
    }
    *outref = collected;
  }
  return result;
}

Value StopwatchHelper::StopwatchFunc(const Value& objClass, const MethodInfo* mi, Args parameters,
                                     Args& outrefParameters, int64_t& milliseconds) {
  return Invoke(objClass, mi, parameters, &outrefParameters, milliseconds);
}

Value StopwatchHelper::StopwatchFunc(const Value& objClass, const MethodInfo* mi, Args parameters,
                                     int64_t& milliseconds) {
  return Invoke(objClass, mi, parameters, nullptr, milliseconds);
}

// The caller gets the live map, not a snapshot, so later Start and Stop calls show through the
// reference.
const std::map<std::string, Stopwatch>& StopwatchHelper::stopwatchDictionary() { return Watches(); }

void StopwatchHelper::ResetForTests() { Watches().clear(); }
