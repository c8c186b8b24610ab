/*
 * Compares the processor clock with rising limits, so a reading of 0 gives level 1.
 */
#include "ui/CustomQualitySetting.h"

#include "engine/runtime/Screen.h"

int CustomQualitySetting::GetResolutionLevel() {
  const int mhz = engine::SystemInfo::processorFrequency();
  if (mhz < 2200) return 1;
  if (mhz < 2500) return 2;
  return 3;
}
