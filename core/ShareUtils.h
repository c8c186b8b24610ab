#pragma once
// Splitting separated text into string and integer arrays, lists and grids; protobuf encoding
// to bytes and files and decoding from bytes; creating the folder of a path; console logs.
//
// The protobuf operations take any message type with the protobuf C++ interface
// (SerializeToString, ParseFromArray), so this header needs no protobuf library itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value/ScriptError.h"

// A rows x cols grid stored row by row ("T[,]").
template <class T>
struct Grid {
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<T> cells;
  // Bounds-checked (IndexOutOfRangeException).
  const T& at(int32_t r, int32_t c) const {
    if (r < 0 || c < 0 || r >= rows || c >= cols) errors::IndexOutOfRange();
    return cells[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)];
  }
};

class ShareUtils {
 public:
  // One line on standard output (not the engine log).
  static void Log(const std::string& message);
  static void LogError(const std::string& message);
  static bool IsClient() { return false; }

  // When str is not empty, list becomes str split at any separator character with empty
  // fields removed; otherwise list is left unchanged. Integer fields parse as 32-bit signed
  // decimals (surrounding white space and a sign allowed): FormatException / OverflowException.
  static void String2Array(std::string_view str, const std::vector<char>& separator, std::vector<std::string>& list);
  static void String2Ints(std::string_view str, const std::vector<char>& separator, std::vector<int32_t>& list);
  // Grids: separator[0] splits fields, separator[1] rows; the text must be a whole grid.
  static void String2Array(std::string_view str, const std::vector<char>& separator, Grid<std::string>& list);
  static void String2Ints(std::string_view str, const std::vector<char>& separator, Grid<int32_t>& list);
  static void String2Ints(std::string_view str, const std::vector<char>& separator,
                          std::vector<std::vector<int32_t>>& list);

  // 32-bit signed decimal as Int32.Parse reads it.
  static int32_t ParseInt32(std::string_view field);

  template <class Msg>
  static std::vector<uint8_t> Serialize(const Msg& msg) {
    std::string bytes;
    if (!msg.SerializeToString(&bytes)) errors::InvalidOperation("protobuf message could not be serialized");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  // Writes the encoding to path + filename through a temporary file in the same folder that
  // replaces the target only after a complete write; false (and no temporary left) on any
  // failure, the previous file staying intact.
  template <class Msg>
  static bool SerializeToFile(const Msg& msg, const std::string& path, const std::string& filename) {
    try {
      CheckDirectory(path);
      std::string bytes;
      if (!msg.SerializeToString(&bytes)) return false;
      return WriteFileReplacing(path + filename, bytes);
    } catch (...) {
      return false;
    }
  }
  // Decodes the whole array; InvalidProtocolBufferException on failure.
  template <class Msg>
  static Msg Deserialize(const std::vector<uint8_t>& message) {
    Msg msg;
    if (message.size() > static_cast<size_t>(INT32_MAX) ||
        !msg.ParseFromArray(message.data(), static_cast<int>(message.size()))) {
      throw ScriptError("InvalidProtocolBufferException", "The protocol message could not be parsed.");
    }
    return msg;
  }

  // Creates the folder part of path (before its last '/') when missing; IOException on failure.
  static void CheckDirectory(const std::string& path);
  // Replaces fullPath whole: writes fullPath + ".tmp" (a leftover temporary, file or link, is
  // removed first and never written through; the folder is created when missing), then
  // renames it over fullPath, so a crash leaves the old file or the new one. With sync the
  // bytes reach the device before the rename. False on failure, with the reason in why and
  // the temporary removed; the previous file stays intact.
  static bool WriteFileReplacing(const std::string& fullPath, std::string_view bytes, std::string* why = nullptr,
                                 bool sync = true);
};
