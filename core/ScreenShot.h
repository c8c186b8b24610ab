#pragma once
// Screen capture and image tiling for content preparation. When enabled the component writes
// the screen to "ScreenShot.png" in the persistent data folder; SplitImage cuts an image file
// into square tiles "map__<row>_<column>.png" (row 0 at the bottom) plus a "mapSplitData"
// JSON record, in the folder "splitImage" of the persistent data folder.
#include <cstdint>
#include <string>

#include "engine/object/Component.h"

class ScreenShot : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "ScreenShot"; }
  // Captures the screen into the persistent file "ScreenShot.png"; a failed write is logged.
  void OnEnable() override;
  void Update() override {}

  // Tiles of outImageSize × outImageSize pixels (smaller at the right and top edges) over the
  // imageWidth × imageHeight bottom-left part of the PNG file imagePath. Everything is
  // checked before the first file is written: ArgumentOutOfRangeException for a tile size
  // below 1 or an image size outside 1..the decoded image's size, FileNotFoundException for
  // a missing file, ArgumentException for a file that is not a PNG; IOException when a file
  // cannot be written.
  static void SplitImage(const std::string& imagePath, int32_t imageWidth, int32_t imageHeight, int32_t outImageSize);
};
