#pragma once
// Fuzz entry point of the secure store's sealed file. First byte even: the rest is the file
// as found in the persistent folder; no such file can hold a value, since only this device's
// key seals one. First byte odd: a value is sealed by the store, then the rest of the input
// edits the sealed file (pairs of a two-byte position and a byte to XOR in, a position past
// the end cutting the file there); the value must read back exactly when the file is
// unchanged, and never from a changed file. The store works in the configured persistent
// folder. Used by the libFuzzer program beside this file and by the bounded random-input test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/runtime/Application.h"
#include "engine/runtime/fuzz/RuntimeFuzz.h"
#include "platform/SecureStore.h"

namespace securefuzz {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Makes a scratch folder of this process the persistent folder (the libFuzzer program's set-up).
inline void UseScratchFolder() {
  static const runtimefuzz::ScratchFolder dir("gamecore-fuzz-secure-");
  engine::ApplicationConfig cfg = engine::Application::config();
  cfg.persistentFolder = dir.path().string();
  engine::Application::Configure(cfg);
}

inline int SealedFile(const uint8_t* data, size_t size) {
  const std::string path = SecureStore::filePath();
  if (size == 0 || path.empty()) return 0;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  SecureStore::ResetForTests();
  if (data[0] % 2 == 0) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    SecureStore::ResetForTests();
    if (SecureStore::HasKey("SignEnCode")) std::abort();  // a value from a file this device never sealed
    return 0;
  }
  if (!SecureStore::SetString("SignEnCode", "abc")) std::abort();
  const std::string sealed = FileBytes(path);
  std::string edited = sealed;
  for (size_t i = 1; i + 2 < size; i += 3) {
    const size_t at = data[i] | size_t{data[i + 1]} << 8;
    if (at >= edited.size())
      edited.resize(at % (edited.size() + 1));
    else
      edited[at] = static_cast<char>(edited[at] ^ data[i + 2]);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(edited.data(), static_cast<std::streamsize>(edited.size()));
  SecureStore::ResetForTests();
  const bool unchanged = edited == sealed;
  if (unchanged != (SecureStore::GetString("SignEnCode", "-") == "abc")) std::abort();
  if (!unchanged && SecureStore::HasKey("SignEnCode")) std::abort();
  SecureStore::ResetForTests();
  return 0;
}

}  // namespace securefuzz
