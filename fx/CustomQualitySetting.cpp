/*
 * Turns what the device reports about itself into a hardware tier, then into engine settings. A
 * Windows player or editor is high at once, Android is judged by processor, graphics and memory
 * thresholds, and any other platform by a model table. AutoSet runs the whole chain, and its order
 * matters: the rating has to be stored in deviceInfo before SetQualityLv, because CanChangeTo
 * checks requests against it. The frame rate comes from the processor clock alone, not from the
 * tier.
 */
#include "fx/CustomQualitySetting.h"

#include "core/Global.h"
#include "engine/render/RenderSettings.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "resources/ResourcesManager.h"
#include "resources/SystemMemory.h"

const char* QualityLvName(QualityLv lv) {
  switch (lv) {
    case QualityLv::low:
      return "low";
    case QualityLv::medium:
      return "medium";
    case QualityLv::high:
      return "high";
  }
  // Reached only by a value cast from outside the three enumerators.
  return "";
}

const std::map<std::string, QualityLv>& IOSDefine::IosDeviceToQualityLv() {
  // Built by the lambda on the first call and kept until exit, so the returned reference stays
  // valid for callers.
  static const std::map<std::string, QualityLv> table = [] {
    std::map<std::string, QualityLv> t;
    // emplace keeps an existing entry, so a model put in two lists would keep the tier of the
    // earlier, lower one.
    for (const char* m : {"iPhone1,1", "iPhone1,2", "iPhone3,1", "iPhone3,3", "iPhone4,1", "iPhone5,1", "iPhone5,2",
                          "iPhone5,3", "iPhone5,4", "iPad1,1",   "iPad2,1",   "iPad2,2",   "iPad2,3",   "iPad2,4",
                          "iPad2,5",   "iPad2,6",   "iPad2,7",   "iPad3,1",   "iPad3,2",   "iPad3,3",   "iPad3,4",
                          "iPad3,5",   "iPad3,6"})
      t.emplace(m, QualityLv::low);
    for (const char* m : {"iPhone6,1", "iPhone6,2", "iPad4,1", "iPad4,2", "iPad4,3", "iPad4,4", "iPad4,5", "iPad4,6",
                          "iPad4,7", "iPad4,8", "iPad4,9"})
      t.emplace(m, QualityLv::medium);
    for (const char* m : {"iPhone7,1",  "iPhone7,2",  "iPhone8,1",  "iPhone8,2",  "iPhone8,4",  "iPhone9,1",
                          "iPhone9,2",  "iPhone9,3",  "iPhone9,4",  "iPhone10,1", "iPhone10,2", "iPhone10,3",
                          "iPhone10,4", "iPhone10,5", "iPhone10,6", "iPad5,1",    "iPad5,2",    "iPad5,3",
                          "iPad5,4",    "iPad6,3",    "iPad6,4",    "iPad6,7",    "iPad6,8",    "iPad6,11",
                          "iPad6,12",   "iPad7,1",    "iPad7,2",    "iPad7,3",    "iPad7,4",    "iPad7,5",
                          "iPad7,6"})
      t.emplace(m, QualityLv::high);
    return t;
  }();
  return table;
}

QualityLv IOSDefine::GetDeviceLevel(const std::string& dev) {
  const auto& t = IosDeviceToQualityLv();
  auto it = t.find(dev);
  // An entry in the high list gives the same result as no entry; only the low and medium lists
  // change the outcome.
  return it == t.end() ? QualityLv::high : it->second;
}

namespace {
std::string Str(const std::string& s) { return s; }
std::string Str(int v) { return std::to_string(v); }
}  // namespace

// ---- DeviceInfo ---------------------------------------------------------------------------

void CustomQualitySetting::DeviceInfo::Init() {
  // Rates the device without applying anything; AutoSet is the call that also sets preset and
  // frame rate.
  PrintDeviceInfo();
  ComputeHardwarePerformance();
}

void CustomQualitySetting::DeviceInfo::PrintDeviceInfo() const {
  using engine::SystemInfo;
  std::string text;
  text += "processorType " + Str(SystemInfo::processorType()) + "\n";
  text += "processors cnt " + Str(SystemInfo::processorCount()) + "\n";
  text += "processorFrequency " + Str(SystemInfo::processorFrequency()) + "\n";
  text += "memorySize " + Str(SystemInfo::systemMemorySize()) + "\n";
  text += "shaderLevel " + Str(SystemInfo::graphicsShaderLevel()) + "\n";
  text += "videoMemory " + Str(SystemInfo::graphicsMemorySize()) + "\n";
  text += "graphicsDeviceType " + Str(SystemInfo::graphicsDeviceType()) + "\n";
  engine::Debug::Log(text);
}

bool CustomQualitySetting::DeviceInfo::isAndroidPlatform() const {
  return engine::Application::platform() == engine::RuntimePlatform::Android;
}
bool CustomQualitySetting::DeviceInfo::isIOSPlatform() const {
  return engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer;
}
bool CustomQualitySetting::DeviceInfo::isPCPlatform() const {
  const auto p = engine::Application::platform();
  return p == engine::RuntimePlatform::WindowsPlayer || p == engine::RuntimePlatform::WindowsEditor;
}

bool CustomQualitySetting::DeviceInfo::IsSimulator() const {
  return engine::SystemInfo::processorType().find("Intel") != std::string::npos;
}

// Both bounds belong to medium: 1599 MHz is low, 1600 and 2000 are medium, 2001 is high. A
// reported 0 rates low.
QualityLv CustomQualitySetting::DeviceInfo::GetAndoridCpuQuality() const {
  if (!isAndroidPlatform()) return QualityLv::high;
  const int mhz = engine::SystemInfo::processorFrequency();
  if (mhz < mCpuQuality_Levelone) return QualityLv::low;
  if (mhz <= mCpuQuality_Leveltwo) return QualityLv::medium;
  return QualityLv::high;
}

// Unlike the processor rating, the upper bound already counts as high: 511 MB is low, 512 to 1023
// medium, 1024 high.
QualityLv CustomQualitySetting::DeviceInfo::GetAndoridGpuQuality() const {
  if (!isAndroidPlatform()) return QualityLv::high;
  const int mb = engine::SystemInfo::graphicsMemorySize();
  if (mb < mGpuQuality_Levelone) return QualityLv::low;
  if (mb < mGpuQuality_Leveltwo) return QualityLv::medium;
  return QualityLv::high;
}

// Here each bound belongs to the lower tier: 2048 MB is still low, 4000 still medium, 4001 high.
QualityLv CustomQualitySetting::DeviceInfo::GetAndoridMemoryQuality() const {
  if (!isAndroidPlatform()) return QualityLv::high;
  const int mb = engine::SystemInfo::systemMemorySize();
  if (mb <= mMemoryQuality_Levelone) return QualityLv::low;
  if (mb <= mMemoryQuality_Leveltwo) return QualityLv::medium;
  return QualityLv::high;
}

// Not a plain minimum. The processor sets the ceiling, and low memory always gives low. Three
// equal ratings come back unchanged, which the model-table path relies on.
QualityLv CustomQualitySetting::DeviceInfo::Combine(QualityLv cpu, QualityLv gpu, QualityLv memory) {
  switch (cpu) {
    case QualityLv::low:
      return QualityLv::low;
    case QualityLv::medium:
      return gpu != QualityLv::low && memory != QualityLv::low ? QualityLv::medium : QualityLv::low;
    case QualityLv::high:
      // Memory is asked before graphics, so high processor and high memory give high even with low
      // graphics. With medium memory, graphics decides: high gives high, medium or low gives
      // medium.
      if (memory == QualityLv::low) return QualityLv::low;
      if (memory == QualityLv::high) return QualityLv::high;
      return gpu == QualityLv::high ? QualityLv::high : QualityLv::medium;
  }
  return QualityLv::medium;
}

void CustomQualitySetting::DeviceInfo::ComputeHardwarePerformance() {
  if (isPCPlatform()) {
    m_currentHardWareLv = QualityLv::high;
    return;
  }
  // Left unset here: both branches that go on to Combine assign all three.
  QualityLv cpu, gpu, memory;
  if (isAndroidPlatform()) {
    // Must come before the thresholds, which would otherwise rate the reported figures.
    if (IsSimulator()) {
      engine::Debug::Log("Simulator");
      m_currentHardWareLv = QualityLv::high;
      return;
    }
    cpu = GetAndoridCpuQuality();
    gpu = GetAndoridGpuQuality();
    memory = GetAndoridMemoryQuality();
  } else {
    // Every platform that is neither Windows nor Android lands here, not just iOS; one whose model
    // is not in the table rates high.
    cpu = gpu = memory = IOSDefine::GetDeviceLevel(engine::SystemInfo::deviceModel());
  }
  m_currentHardWareLv = Combine(cpu, gpu, memory);
}

// ---- CustomQualitySetting -----------------------------------------------------------------

void CustomQualitySetting::AutoSet() {
  deviceInfo.PrintDeviceInfo();
  deviceInfo.ComputeHardwarePerformance();
  systemQualityLv = deviceInfo.m_currentHardWareLv;
  // Cannot be refused: CanChangeTo only rejects high on a low device, and here the request equals
  // the rating.
  SetQualityLv(deviceInfo.m_currentHardWareLv);
  SetFps();
}

void CustomQualitySetting::SetQualityLv(QualityLv lv) {
  // A refused request leaves preset, stored tier and loading count as they were.
  if (!CanChangeTo(lv)) return;
  // The enumerator's number is both the preset index and the index into loadingTaskCnt (low 10,
  // medium 20, high 30), so renumbering QualityLv changes both.
  engine::QualitySettings::SetQualityLevel(static_cast<int>(lv), false);
  systemQualityLv = lv;
  ResourcesManager::instance().SetLoadingTaskCnt(loadingTaskCnt[static_cast<size_t>(lv)]);
  engine::Debug::Log(std::string("set quality ") + QualityLvName(lv));
}

void CustomQualitySetting::SetFps() {
  // Zero means not read yet, so a device that reports 0 is asked again on each call and gets 40
  // fps.
  if (cpuProcessorFrequency == 0) cpuProcessorFrequency = engine::SystemInfo::processorFrequency();
  const int32_t fps = cpuProcessorFrequency >= 3000 ? 60 : 40;
  engine::Application::setTargetFrameRate(fps);
  Global::SetFrameRate(fps);
}

// A low device may still go to medium, and a medium one to high.
bool CustomQualitySetting::CanChangeTo(QualityLv lv) const {
  return !(deviceInfo.m_currentHardWareLv == QualityLv::low && lv == QualityLv::high);
}

// Skips CanChangeTo and leaves systemQualityLv alone, so QualityLevel() can differ from the preset
// in use.
void CustomQualitySetting::SetGraphicLv(QualityLv lv) {
  engine::QualitySettings::SetQualityLevel(static_cast<int>(lv), false);
}

void CustomQualitySetting::SetBatteryMode(bool low) { engine::Application::setTargetFrameRate(low ? 30 : 60); }

bool CustomQualitySetting::IsHighMemery() {
  // Any negative value means not read yet.
  if (curMemorySize < 0) curMemorySize = static_cast<int32_t>(SystemMemory::MB());
  return curMemorySize > 5400;
}

int32_t CustomQualitySetting::GetResolutionLevel() {
  // Static, so it cannot use the instance's cached frequency.
  const int mhz = engine::SystemInfo::processorFrequency();
  if (mhz < 2200) return 1;
  if (mhz < 2500) return 2;
  return 3;
}
