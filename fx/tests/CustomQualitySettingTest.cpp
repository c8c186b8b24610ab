/*
 * Checks how device figures turn into a quality level and how that level reaches the engine
 * preset, the loader's task count and the frame rate. Use installs a made-up device for the whole
 * process, so it has to run before the setting is asked. The setting remembers some values from
 * its first reading; tests of such values therefore construct a new CustomQualitySetting for each
 * device, while the others go through the singleton.
 */
#include "fx/CustomQualitySetting.h"

#include <gtest/gtest.h>

#include "core/Global.h"
#include "core/Singleton.h"
#include "engine/render/RenderSettings.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/SystemMemory.h"

namespace {

using engine::RuntimePlatform;

// Filled by position as cpu, gpu, ram and so on, and what is left out keeps its default: {2999}
// changes only the processor frequency.
struct Device {
  int cpu = 2000;
  int gpu = 1024;
  int ram = 4096;
  std::string processorType = "ARM64 FP ASIMD AES";
  std::string model = "Generic Android Phone";
  RuntimePlatform platform = RuntimePlatform::Android;
};

// The platform is not part of the profile and has to be set separately.
void Use(const Device& d) {
  engine::DeviceProfile p;
  p.processorFrequency = d.cpu;
  p.graphicsMemorySize = d.gpu;
  p.systemMemorySize = d.ram;
  p.processorType = d.processorType;
  p.deviceModel = d.model;
  engine::DeviceProfile::SetCurrent(p);
  engine::Application::setPlatform(d.platform);
}

class CustomQualitySettingTest : public fxtest::FxTest {
 protected:
  CustomQualitySetting& q() { return Singleton<CustomQualitySetting>::Instance(); }
};

TEST_F(CustomQualitySettingTest, RatesTheHardwareByPlatformAndThresholds) {
  struct Case {
    const char* what;
    Device device;
    QualityLv expected;
  };
  // The numbers are cpu, gpu, ram, whatever order the label uses. A low cpu gives low. A high cpu
  // with high ram gives high even with a low gpu; with medium ram the gpu decides, and low ram
  // gives low. A medium cpu reaches medium at best. The rows with 100, 1, 1 would rate low by
  // their figures, which shows that processor type, platform or model takes precedence; the iPad
  // row shows the same with large figures.
  const Case cases[] = {
      {"edges: cpu 2000 medium, gpu 1024 high, ram 4000 medium", {2000, 1024, 4000}, QualityLv::medium},
      {"cpu high, gpu low, ram high", {2500, 256, 6000}, QualityLv::high},
      {"cpu high, gpu high, ram low", {2500, 2048, 2048}, QualityLv::low},
      {"cpu high, ram medium, gpu high", {2500, 1024, 3000}, QualityLv::high},
      {"cpu high, ram medium, gpu medium", {2500, 512, 3000}, QualityLv::medium},
      {"cpu 1599 low", {1599, 2048, 8000}, QualityLv::low},
      {"cpu 1600 medium, gpu 511 low", {1600, 511, 8000}, QualityLv::low},
      {"cpu medium, ram 2049 medium, gpu 512 medium", {1600, 512, 2049}, QualityLv::medium},
      {"demo phone", {2000, 1024, 6000}, QualityLv::medium},
      {"Intel processor", {100, 1, 1, "Intel(R) Atom"}, QualityLv::high},
      {"Windows", {100, 1, 1, "ARM", "x", RuntimePlatform::WindowsPlayer}, QualityLv::high},
      {"Windows editor", {100, 1, 1, "ARM", "x", RuntimePlatform::WindowsEditor}, QualityLv::high},
      {"iPhone6,1", {100, 1, 1, "ARM", "iPhone6,1", RuntimePlatform::IPhonePlayer}, QualityLv::medium},
      {"iPad2,1", {9000, 9000, 9000, "ARM", "iPad2,1", RuntimePlatform::IPhonePlayer}, QualityLv::low},
      {"unknown iOS model", {100, 1, 1, "ARM", "iPhone99,9", RuntimePlatform::IPhonePlayer}, QualityLv::high},
  };
  for (const auto& c : cases) {
    Use(c.device);
    // A new object for each row, so nothing carries over from the device before.
    CustomQualitySetting::DeviceInfo info;
    info.ComputeHardwarePerformance();
    EXPECT_EQ(info.m_currentHardWareLv, c.expected) << c.what;
  }
}

TEST_F(CustomQualitySettingTest, IosTableHoldsItsSixtyFiveModels) {
  const auto& t = IOSDefine::IosDeviceToQualityLv();
  EXPECT_EQ(t.size(), 65u);
  int low = 0, medium = 0, high = 0;
  // The conditional picks one of the three counters as an lvalue, and the increment outside the
  // parentheses applies to that one.
  for (const auto& [model, lv] : t) (lv == QualityLv::low ? low : lv == QualityLv::medium ? medium : high)++;
  EXPECT_EQ(low, 23);
  EXPECT_EQ(medium, 11);
  EXPECT_EQ(high, 31);
  // iPhone6,1 is rated medium; this spelling is not found and gets high, as unknown models do.
  EXPECT_EQ(IOSDefine::GetDeviceLevel("iphone6,1"), QualityLv::high);  // case-sensitive
}

TEST_F(CustomQualitySettingTest, AutoSetPrintsRatesAndAppliesPresetTasksAndFrameRate) {
  Use({2000, 1024, 6000});
  auto loader = std::make_shared<fxtest::RecordingLoader>();
  // Installed before AutoSet, because the loader receives the task count during that call.
  ResourcesManager::instance().SetLoader(loader);
  engine::LogCapture log;
  q().AutoSet();
  EXPECT_EQ(q().QualityLevel(), QualityLv::medium);
  // The preset index follows the level: 1 is medium and 2, further below, is high.
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
  EXPECT_FALSE(engine::QualitySettings::lastApplyExpensiveChanges());
  EXPECT_EQ(loader->taskCounts, std::vector<int32_t>{20});
  EXPECT_EQ(log.CountContaining("set quality medium"), 1u);
  // The literals join into one text, so the count of 1 also requires all of it in a single log
  // entry. Use does not set the processor count, shader level or graphics type, which come from
  // the profile's defaults.
  const std::string info =
      "processorType ARM64 FP ASIMD AES\nprocessors cnt 8\nprocessorFrequency 2000\nmemorySize 6000\n"
      "shaderLevel 50\nvideoMemory 1024\ngraphicsDeviceType OpenGLES3\n";
  EXPECT_EQ(log.CountContaining(info), 1u);
  // 2000 MHz is below the 3000 MHz needed for 60. The rate must arrive in the engine, in Global
  // and in the stored preferences.
  EXPECT_EQ(engine::Application::targetFrameRate(), 40);
  EXPECT_EQ(Global::FrameRate(), 40);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("FrameRate"), 40);
}

TEST_F(CustomQualitySettingTest, HighRequestOnLowDeviceChangesNothingAndLogsNothing) {
  Use({1000, 256, 1024});
  auto loader = std::make_shared<fxtest::RecordingLoader>();
  ResourcesManager::instance().SetLoader(loader);
  q().AutoSet();
  EXPECT_EQ(q().QualityLevel(), QualityLv::low);
  // Forgets what AutoSet recorded. The log capture and the change count also start after it, so
  // anything seen below would come from the refused request.
  loader->taskCounts.clear();
  engine::LogCapture log;
  const int changes = engine::QualitySettings::changeCount();
  q().SetQualityLv(QualityLv::high);
  EXPECT_EQ(q().QualityLevel(), QualityLv::low);
  EXPECT_EQ(engine::QualitySettings::changeCount(), changes);
  EXPECT_TRUE(loader->taskCounts.empty());
  EXPECT_TRUE(log.entries().empty());
  EXPECT_FALSE(q().CanChangeTo(QualityLv::high));
  // A low device may go up to medium but not to high.
  EXPECT_TRUE(q().CanChangeTo(QualityLv::medium));
  q().SetQualityLv(QualityLv::medium);
  EXPECT_EQ(loader->taskCounts, std::vector<int32_t>{20});
  // The preset alone.
  q().SetGraphicLv(QualityLv::high);
  // SetGraphicLv is not held back by the device limit and leaves the quality level as it was.
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
  EXPECT_EQ(q().QualityLevel(), QualityLv::medium);
}

TEST_F(CustomQualitySettingTest, FrameRateMemoryAndResolutionEdges) {
  // The limit is inclusive: 3000 MHz already gets 60.
  for (auto [mhz, fps] : {std::pair{2999, 40}, std::pair{3000, 60}}) {
    Use({mhz});
    CustomQualitySetting s;
    s.SetFps();
    EXPECT_EQ(engine::Application::targetFrameRate(), fps) << mhz;
  }
  {
    // Read once: a later change of the device is not seen.
    Use({3000});
    CustomQualitySetting s;
    s.SetFps();
    Use({1000});
    s.SetFps();
    // Reading the device again at 1000 MHz would have given 40.
    EXPECT_EQ(engine::Application::targetFrameRate(), 60);
  }
  // Exclusive limit: 5400 MB is not yet high.
  for (auto [mb, high] : {std::pair{5400, false}, std::pair{5401, true}}) {
    SystemMemory::SetMBForTests(mb);
    CustomQualitySetting s;
    EXPECT_EQ(s.IsHighMemery(), high) << mb;
    SystemMemory::SetMBForTests(100000);
    EXPECT_EQ(s.IsHighMemery(), high) << "cached";
  }
  // Asked without an object, so the level follows the current device: 2200 and 2500 MHz each open
  // the next level.
  for (auto [mhz, level] : {std::pair{2199, 1}, std::pair{2200, 2}, std::pair{2499, 2}, std::pair{2500, 3}}) {
    Use({mhz});
    EXPECT_EQ(CustomQualitySetting::GetResolutionLevel(), level) << mhz;
  }
  CustomQualitySetting s;
  s.SetBatteryMode(true);
  EXPECT_EQ(engine::Application::targetFrameRate(), 30);
  s.SetBatteryMode(false);
  // The last device set above has 2500 MHz, for which SetFps would choose 40, so leaving battery
  // mode sets 60 regardless of the device.
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
}

}  // namespace
