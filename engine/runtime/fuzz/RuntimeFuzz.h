#pragma once
// Fuzz entry points of two engine readers of outside text. Input scripts: the bytes as a
// script; a format error is a ScriptError, anything else is a fault. Preferences: the bytes
// as the preference file of a scratch folder; whatever the file holds, the store opens, and a
// value saved afterwards reads back after the store is opened again.
// Used by the libFuzzer programs beside this file and by the bounded random-input tests.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/runtime/Input.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/value/ScriptError.h"

namespace runtimefuzz {

inline int InputScript(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    (void)engine::Input::ParseScript(text, "fuzz");
  } catch (const ScriptError&) {
  }
  return 0;
}

// A folder of its own under the temporary folder, made on first use and removed at exit.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix)
      : path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The preference file of `dir` (which holds nothing else) reads and saves as above.
inline void PreferenceFileIn(const std::filesystem::path& dir, const uint8_t* data, size_t size) {
  using engine::PlayerPrefs;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
  std::ofstream(dir / PlayerPrefs::kFileName, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  PlayerPrefs::ResetForTests();
  PlayerPrefs::Open(dir.string());
  (void)PlayerPrefs::GetString("Language");
  (void)PlayerPrefs::GetInt("guide");
  (void)PlayerPrefs::GetFloat("volume");
  PlayerPrefs::SetInt("fuzz.saved", 7);
  const bool saved = PlayerPrefs::Save();
  PlayerPrefs::ResetForTests();
  PlayerPrefs::Open(dir.string());
  if (saved && PlayerPrefs::GetInt("fuzz.saved") != 7) std::abort();  // a saved value was lost
  PlayerPrefs::ResetForTests();
}

inline int PreferenceFile(const uint8_t* data, size_t size) {
  static const ScratchFolder dir("gamecore-fuzz-prefs-");
  PreferenceFileIn(dir.path(), data, size);
  return 0;
}

}  // namespace runtimefuzz
