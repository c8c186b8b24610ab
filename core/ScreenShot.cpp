/*
 * Turns images into PNG files below the persistent data folder, either from the current frame or
 * by cutting a larger picture into tiles. Both paths end in WriteFile, which creates missing
 * folders and raises on failure. OnEnable logs such an error, while SplitImage lets it reach its
 * caller.
 */
#include "core/ScreenShot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/value/ScriptError.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"

namespace fs = std::filesystem;

namespace {

// Replaces an existing file. A failed open leaves the stream in a failed state, so the write is
// skipped and the last check reports it. That check comes after close() because close() flushes
// the buffer, and an error such as a full disk may show up only then.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) errors::IO("Could not create folder '" + parent.string() + "': " + ec.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) errors::IO("Could not write file '" + path + "'");
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::error_code ec;
  // With an error code given, is_regular_file does not throw, so a folder or an unreadable path
  // also ends as FileNotFoundException.
  if (!fs::is_regular_file(path, ec)) throw ScriptError("FileNotFoundException", "Could not find file '" + path + "'.");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) errors::IO("Could not read file '" + path + "'");
  return bytes;
}

// The file `fileName` in the persistent data folder: the folder, "/" and the name, as the
// path helpers of the resources layer join them.
std::string PersistentDataPath(const std::string& fileName) {
  return engine::Application::persistentDataPath() + "/" + fileName;
}

}  // namespace

void ScreenShot::OnEnable() {
  const std::string path = PersistentDataPath("ScreenShot.png");
  try {
    // The frame as the screen shows it: the active render texture, or the headless screen.
    engine::Texture2D shot(engine::Screen::width(), engine::Screen::height(), engine::TextureFormat::RGB24, false);
    shot.ReadPixels(engine::Rect(0, 0, static_cast<float>(shot.width()), static_cast<float>(shot.height())), 0, 0);
    WriteFile(path, shot.EncodeToPNG());
  } catch (const ScriptError& e) {
    engine::Debug::LogError("ScreenShot: " + std::string(e.what()));
  }
}

void ScreenShot::SplitImage(const std::string& imagePath, int32_t imageWidth, int32_t imageHeight,
                            int32_t outImageSize) {
  if (outImageSize < 1) errors::ArgumentOutOfRange("outImageSize");
  auto image = std::make_shared<engine::Texture2D>(1, 1);
  // Decoding must come before the two size checks, which compare against the decoded picture and
  // not the 1 × 1 placeholder.
  if (!image->LoadImage(ReadFile(imagePath))) errors::Argument("'" + imagePath + "' is not a PNG image.");
  if (imageWidth < 1 || imageWidth > image->width()) errors::ArgumentOutOfRange("imageWidth");
  if (imageHeight < 1 || imageHeight > image->height()) errors::ArgumentOutOfRange("imageHeight");

  const std::string folder = PersistentDataPath("/splitImage/");
  // x and y stay below the image sizes (at most 16384), so the products fit in 64 bits.
  for (int64_t c = 0; c * outImageSize < imageWidth; ++c) {
    const auto x = static_cast<int32_t>(c * outImageSize);
    for (int64_t r = 0; r * outImageSize < imageHeight; ++r) {
      const auto y = static_cast<int32_t>(r * outImageSize);
      const int32_t w = std::min(outImageSize, imageWidth - x);
      const int32_t h = std::min(outImageSize, imageHeight - y);
      engine::Texture2D tile(w, h);
      tile.SetPixels(image->GetPixels(x, y, w, h));
      tile.Apply();
      WriteFile(folder + "map_" + "_" + std::to_string(r) + "_" + std::to_string(c) + ".png", tile.EncodeToPNG());
    }
  }
  // The record is written after the last tile, so a tile that fails to write raises before the
  // record is touched. ordered_json keeps the keys in the order they are inserted here.
  nlohmann::ordered_json data;
  data["mapName"] = "map_";
  data["imageWidth"] = imageWidth;
  data["imageHeight"] = imageHeight;
  data["outImageSize"] = outImageSize;
  const std::string text = data.dump();
  WriteFile(folder + "mapSplitData", std::vector<uint8_t>(text.begin(), text.end()));
}
