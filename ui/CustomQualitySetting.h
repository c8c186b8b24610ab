#pragma once
// The device's resolution level, from its processor frequency (the UI root lowers the
// screen resolution of the slower levels).
namespace CustomQualitySetting {
// 1 below 2200 MHz, 2 from 2200 to 2499 MHz, 3 from 2500 MHz.
int GetResolutionLevel();
}  // namespace CustomQualitySetting
