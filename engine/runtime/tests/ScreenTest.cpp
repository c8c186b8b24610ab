/*
 * Checks that screen, system and language queries answer from a current device profile, and that
 * profiles built from JSON text, a file or key=value overrides are validated. The profile and the
 * screen settings are process-wide state, so the fixture resets both around a test.
 * DeviceProfile::SetCurrent puts a profile behind the static Screen, SystemInfo and Application
 * queries, while parsing and overrides can be checked on a local object without it. Refused input
 * is expected to raise ScriptError and leave earlier values in place.
 */
#include "engine/runtime/Screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/value/ScriptError.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/DeviceProfile.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The resets run on both sides of a test: the first drops state left by earlier code in the
// process, the second keeps a profile or resolution set here from reaching the next test.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeviceProfile::ResetForTests();
    Screen::ResetForTests();
  }
  void TearDown() override {
    DeviceProfile::ResetForTests();
    Screen::ResetForTests();
  }
};

}  // namespace

TEST_F(ScreenTest, TheDefaultProfileIsAPortraitAndroidPhone) {
  EXPECT_EQ(Screen::width(), 1080);
  EXPECT_EQ(Screen::height(), 1920);
  // With no safe area configured, the query covers the full 1080 x 1920 screen.
  EXPECT_EQ(Screen::safeArea(), Rect(0, 0, 1080, 1920));
  EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
  EXPECT_GT(Screen::dpi(), 0.0f);
  EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::SystemSetting);
  EXPECT_GE(SystemInfo::processorCount(), 1);
  EXPECT_GT(SystemInfo::systemMemorySize(), 0);
  EXPECT_NE(SystemInfo::operatingSystem().find("Android"), std::string::npos);
  EXPECT_FALSE(SystemInfo::deviceUniqueIdentifier().empty());
}

TEST_F(ScreenTest, AProfileFileSetsEveryQuery) {
  auto p = DeviceProfile::FromJson(R"({
    "screenWidth": 720, "screenHeight": 1600, "dpi": 320.5,
    "safeArea": [0, 60, 720, 1500], "orientation": "LandscapeLeft",
    "deviceModel": "Acme A1", "deviceName": "Test Phone", "operatingSystem": "Android OS 9 / API-28",
    "systemMemorySize": 2048, "processorCount": 4, "processorFrequency": 1800, "graphicsMemorySize": 512,
    "deviceUniqueIdentifier": "abc123", "systemLanguage": "ChineseTraditional",
    "processorType": "Intel x86", "graphicsShaderLevel": 35, "graphicsDeviceType": "Vulkan"
  })");
  DeviceProfile::SetCurrent(p);
  EXPECT_EQ(Screen::width(), 720);
  EXPECT_EQ(Screen::height(), 1600);
  EXPECT_FLOAT_EQ(Screen::dpi(), 320.5f);
  EXPECT_EQ(Screen::safeArea(), Rect(0, 60, 720, 1500));
  EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(SystemInfo::deviceModel(), "Acme A1");
  EXPECT_EQ(SystemInfo::deviceName(), "Test Phone");
  EXPECT_EQ(SystemInfo::operatingSystem(), "Android OS 9 / API-28");
  EXPECT_EQ(SystemInfo::systemMemorySize(), 2048);
  EXPECT_EQ(SystemInfo::processorCount(), 4);
  EXPECT_EQ(SystemInfo::processorFrequency(), 1800);
  EXPECT_EQ(SystemInfo::graphicsMemorySize(), 512);
  EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), "abc123");
  EXPECT_EQ(SystemInfo::processorType(), "Intel x86");
  EXPECT_EQ(SystemInfo::graphicsShaderLevel(), 35);
  EXPECT_EQ(SystemInfo::graphicsDeviceType(), "Vulkan");
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::ChineseTraditional);
  // The overrides are checked on p itself, not through the static queries, so no second SetCurrent
  // is needed.
  p.ApplyOverride("graphicsShaderLevel=45");
  p.ApplyOverride("processorType=ARMv7");
  EXPECT_EQ(p.graphicsShaderLevel, 45);
  EXPECT_EQ(p.processorType, "ARMv7");

  // Keys left out keep the default profile's values.
  auto partial = DeviceProfile::FromJson(R"({"deviceModel": "Only Model"})");
  EXPECT_EQ(partial.screenWidth, 1080);
  EXPECT_EQ(partial.deviceModel, "Only Model");
}

TEST_F(ScreenTest, MalformedProfilesAreRejectedNamingTheProblem) {
  // Pairs a bad profile with a substring its error message must contain, so that the message leads
  // the user to the offending key.
  struct Case {
    const char* text;
    const char* mentions;
  };
  // The table covers broken syntax, a non-object root, an unknown key, wrong types, values out of
  // range and unknown enum names. 99999999999 does not fit a 32-bit int. The four-number safe area
  // fails against the default screen: 100 + 1920 = 2020, which is past the height of 1920.
  const Case cases[] = {
      {"{", "not valid JSON"},
      {"[]", "JSON object"},
      {R"({"screenWidht": 720})", "screenWidht"},
      {R"({"screenWidth": "720"})", "screenWidth"},
      {R"({"screenWidth": 1.5})", "screenWidth"},
      {R"({"screenWidth": 0})", "screenWidth"},
      {R"({"screenHeight": 99999999999})", "screenHeight"},
      {R"({"dpi": -1})", "dpi"},
      {R"({"processorCount": 0})", "processorCount"},
      {R"({"systemMemorySize": -5})", "systemMemorySize"},
      {R"({"safeArea": [0, 0, 1080]})", "safeArea"},
      {R"({"safeArea": [0, 100, 1080, 1920]})", "safeArea"},
      {R"({"orientation": "Sideways"})", "orientation"},
      {R"({"systemLanguage": "Klingon"})", "systemLanguage"},
      {R"({"deviceModel": 5})", "deviceModel"},
  };
  for (const auto& c : cases) {
    try {
      DeviceProfile::FromJson(c.text, "pkg/device.json");
      // Without this line a profile that was wrongly accepted would pass silently, because the
      // expectations sit in the catch block.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.typeName(), "FormatException");
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
      // The second argument of FromJson names the source of the text, and the message must carry
      // it too.
      EXPECT_NE(std::string(e.what()).find("pkg/device.json"), std::string::npos) << e.what();
    }
  }
}

TEST_F(ScreenTest, LoadFileUsesTheDefaultsWhenTheFileIsMissing) {
  // mkdtemp overwrites the XXXXXX part in place, so it needs a writable string, and dir may be
  // taken from tmpl only after the call.
  std::string tmpl = (fs::temp_directory_path() / "device-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path dir = tmpl;
  EXPECT_EQ(DeviceProfile::LoadFile((dir / "device.json").string()).screenWidth, 1080);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before LoadFile reads it.
  std::ofstream(dir / "device.json") << R"({"screenWidth": 640, "screenHeight": 1136})";
  EXPECT_EQ(DeviceProfile::LoadFile((dir / "device.json").string()).screenWidth, 640);
  std::ofstream(dir / "device.json", std::ios::trunc) << "garbage";
  // Only a missing file falls back to the defaults; one that exists but does not parse is an
  // error.
  EXPECT_THROW(DeviceProfile::LoadFile((dir / "device.json").string()), ScriptError);
  EXPECT_THROW(DeviceProfile::LoadFile(dir.string()), ScriptError);  // a folder, not a file
  fs::remove_all(dir);
}

TEST_F(ScreenTest, CommandLineOverridesChangeOneValueOrFailCleanly) {
  DeviceProfile p;
  p.ApplyOverride("screenWidth=720");
  p.ApplyOverride("dpi=280.5");
  // The area has to fit the screen: it is 720 wide, as set above, and 80 + 1760 = 1840 stays
  // within the default height of 1920.
  p.ApplyOverride("safeArea=0,80,720,1760");
  p.ApplyOverride("deviceModel=Acme X=2");  // the value may hold '='
  p.ApplyOverride("systemLanguage=French");
  p.ApplyOverride("orientation=PortraitUpsideDown");
  EXPECT_EQ(p.screenWidth, 720);
  EXPECT_FLOAT_EQ(p.dpi, 280.5f);
  EXPECT_EQ(p.effectiveSafeArea(), Rect(0, 80, 720, 1760));
  EXPECT_EQ(p.deviceModel, "Acme X=2");
  EXPECT_EQ(p.systemLanguage, SystemLanguage::French);
  EXPECT_EQ(p.orientation, ScreenOrientation::PortraitUpsideDown);

  // Snapshot for checking that a refused override leaves the profile as it was.
  const DeviceProfile before = p;
  // Covers a missing '=', an empty or unknown key, text and fractions for an integer, numbers out
  // of range, NaN, and safe areas that are too wide (5000 against 720) or incomplete.
  const char* bad[] = {"screenWidth",        "=5",           "noSuchKey=1",         "screenWidth=wide",
                       "screenWidth=1.5",    "screenWidth=0", "screenWidth=1e20",   "dpi=nan",
                       "safeArea=0,0,5000,1", "safeArea=1,2", "systemLanguage=Elvish", "processorCount=-1"};
  for (const char* b : bad) {
    try {
      p.ApplyOverride(b);
      ADD_FAILURE() << "accepted " << b;
    } catch (const ScriptError& e) {
      // A bad override reports ArgumentException, whereas a bad JSON profile reports
      // FormatException.
      EXPECT_EQ(e.typeName(), "ArgumentException") << b;
    }
    // Checked after every bad input, so a partial write shows up at the string that caused it.
    EXPECT_EQ(p.screenWidth, before.screenWidth) << b;
    EXPECT_EQ(p.effectiveSafeArea(), before.effectiveSafeArea()) << b;
    EXPECT_EQ(p.systemLanguage, before.systemLanguage) << b;
  }
}

TEST_F(ScreenTest, SetResolutionIsRecordedAndScalesTheSafeArea) {
  DeviceProfile p;
  p.safeArea = Rect(0, 100, 1080, 1720);
  DeviceProfile::SetCurrent(p);
  Screen::SetResolution(864, 1536, true);
  Screen::SetResolution(648, 1152, false);
  EXPECT_EQ(Screen::width(), 648);
  EXPECT_EQ(Screen::height(), 1152);
  EXPECT_FALSE(Screen::fullScreen());
  // The safe area follows the ratio to the profile's own size: 648 / 1080 = 1152 / 1920 = 0.6, so
  // 100 becomes 60 and 1720 becomes 1032.
  EXPECT_EQ(Screen::safeArea(), Rect(0, 60, 648, 1032));
  EXPECT_EQ(Screen::resolutionRequests(),
            (std::vector<Screen::ResolutionRequest>{{864, 1536, true}, {648, 1152, false}}));

  EXPECT_THROW(Screen::SetResolution(0, 100, true), ScriptError);
  EXPECT_THROW(Screen::SetResolution(100, -1, true), ScriptError);
  // A refused size must be neither recorded nor applied: the list still holds the two valid
  // requests and the width stays 648.
  EXPECT_EQ(Screen::resolutionRequests().size(), 2u);
  EXPECT_EQ(Screen::width(), 648);
}

TEST_F(ScreenTest, SleepTimeoutAndOrientationAreSettable) {
  Screen::setSleepTimeout(SleepTimeout::NeverSleep);
  // The timeout is a plain number in which -1 stands for NeverSleep, so negative values are not
  // refused as a group; 0 and -3 are.
  EXPECT_EQ(Screen::sleepTimeout(), -1);
  Screen::setSleepTimeout(30);
  EXPECT_EQ(Screen::sleepTimeout(), 30);
  EXPECT_THROW(Screen::setSleepTimeout(0), ScriptError);
  EXPECT_THROW(Screen::setSleepTimeout(-3), ScriptError);
  // The refused values leave the last valid timeout of 30 in force.
  EXPECT_EQ(Screen::sleepTimeout(), 30);
  Screen::setOrientation(ScreenOrientation::LandscapeRight);
  EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeRight);
  EXPECT_THROW(Screen::setOrientation(ScreenOrientation::Unknown), ScriptError);
}

TEST_F(ScreenTest, LanguageNamesAreTheEngineNames) {
  // The numeric values are pinned, since code that stores or casts the enum as an int depends on
  // them.
  EXPECT_EQ(static_cast<int>(SystemLanguage::English), 10);
  EXPECT_EQ(static_cast<int>(SystemLanguage::ChineseSimplified), 40);
  EXPECT_EQ(static_cast<int>(SystemLanguage::Unknown), 42);
  // Every value from 0 to 42 must survive the trip to its name and back, so a missing or
  // duplicated name fails with its index printed.
  for (int i = 0; i <= 42; ++i) {
    auto l = static_cast<SystemLanguage>(i);
    EXPECT_EQ(ParseSystemLanguage(SystemLanguageName(l)), l) << i;
  }
  // The misspelled name is accepted as an alias. Matching is case-sensitive, and an unknown name
  // gives nullopt instead of an exception.
  EXPECT_EQ(ParseSystemLanguage("Hugarian"), SystemLanguage::Hungarian);
  EXPECT_EQ(ParseSystemLanguage("english"), std::nullopt);
}
