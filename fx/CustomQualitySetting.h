#pragma once
// Device rating: the hardware is rated low, medium or high at start-up, and the engine's quality
// preset, the number of simultaneous bundle loads and the target frame rate follow from it. The
// same class answers the memory and resolution questions of the resource registry and the UI
// root. One instance (Singleton<CustomQualitySetting>), main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <string>

enum class QualityLv : int32_t { low = 0, medium = 1, high = 2 };
const char* QualityLvName(QualityLv lv);  // "low", "medium", "high"

// The quality tier of iOS models, by model identifier (exact, case-sensitive).
class IOSDefine {
 public:
  static const std::map<std::string, QualityLv>& IosDeviceToQualityLv();
  // The table's tier; high for a model that is not in it.
  static QualityLv GetDeviceLevel(const std::string& dev);
};

class CustomQualitySetting {
 public:
  // The hardware rater.
  class DeviceInfo {
   public:
    static constexpr int32_t mCpuQuality_Levelone = 1600;  // MHz
    static constexpr int32_t mCpuQuality_Leveltwo = 2000;
    static constexpr int32_t mGpuQuality_Levelone = 512;  // MB of graphics memory
    static constexpr int32_t mGpuQuality_Leveltwo = 1024;
    static constexpr int32_t mMemoryQuality_Levelone = 2048;  // MB of system memory
    static constexpr int32_t mMemoryQuality_Leveltwo = 4000;

    QualityLv m_currentHardWareLv = QualityLv::medium;

    void Init();
    void ComputeHardwarePerformance();
    // One engine-log message of seven lines (processor type, count, frequency, memory,
    // shader level, graphics memory, graphics API).
    void PrintDeviceInfo() const;
    QualityLv GetAndoridCpuQuality() const;
    QualityLv GetAndoridGpuQuality() const;
    QualityLv GetAndoridMemoryQuality() const;
    bool IsSimulator() const;  // the processor type names "Intel"
    QualityLv Quality() const { return m_currentHardWareLv; }
    bool isLow() const { return m_currentHardWareLv == QualityLv::low; }
    bool isMedium() const { return m_currentHardWareLv == QualityLv::medium; }
    bool isHigh() const { return m_currentHardWareLv == QualityLv::high; }
    bool isAndroidPlatform() const;
    bool isIOSPlatform() const;
    bool isPCPlatform() const;  // Windows player or editor

    // Combines the processor, graphics and memory ratings into the hardware tier.
    static QualityLv Combine(QualityLv cpu, QualityLv gpu, QualityLv memory);
  };

  DeviceInfo deviceInfo;
  QualityLv systemQualityLv = QualityLv::medium;
  std::array<int32_t, 3> loadingTaskCnt{10, 20, 30};
  int32_t cpuProcessorFrequency = 0;  // MHz, read once by SetFps
  int32_t curMemorySize = -1;         // MB, read once by IsHighMemery

  // Rates the device and applies the tier, then the frame rate.
  void AutoSet();
  // Applies a tier: preset, loading-task count, log. A high tier on a low device does nothing.
  void SetQualityLv(QualityLv lv);
  // 60 fps from 3000 MHz, else 40; stored through Global::SetFrameRate.
  void SetFps();
  QualityLv QualityLevel() const { return systemQualityLv; }
  bool CanChangeTo(QualityLv lv) const;
  // Only the engine preset.
  void SetGraphicLv(QualityLv lv);
  void SetBatteryMode(bool low);
  // More than 5400 MB of system memory (read once).
  bool IsHighMemery();
  void EazyQuality() {}

  // From the processor frequency, read on every call: below 2200 MHz 1, below 2500 MHz 2, else 3.
  static int32_t GetResolutionLevel();
};
