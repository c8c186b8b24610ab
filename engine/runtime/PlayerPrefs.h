#pragma once
// The preference store: int, float and string values by key, kept in the file
// "playerprefs.json" of the persistent data folder.
//
// File format (readable, typed so an int stays an int):
//   {"format": 1, "values": {"Language": {"type": "string", "value": "English"},
//                            "volume":   {"type": "float",  "value": 0.5},
//                            "guide":    {"type": "int",    "value": 3}}}
// Floats that JSON cannot hold are written as the texts "NaN", "Infinity", "-Infinity".
//
// Durability: the file is replaced atomically (written to "playerprefs.json.tmp", fsynced,
// renamed over the old file, folder fsynced), so a crash at any point leaves either the old
// or the new file, and a value whose Save returned true is never lost. The store saves at
// the end of every frame in which a value changed and at quit; Save() only writes when
// something changed since the last good write.
//
// A missing file starts empty with one warning. A corrupt file (not JSON, or not this
// format) starts empty with one warning and is moved aside to the first free name of
// "playerprefs.json.corrupt", "playerprefs.json.corrupt.1", "playerprefs.json.corrupt.2", ...,
// so that neither it nor one set aside earlier is ever overwritten; if it cannot be moved it
// stays in place until a value is set (nothing is written before that). Anything at the
// store's path that is not a regular file (a folder, a symbolic link, a pipe, ...) is left
// alone: it is neither read nor moved nor replaced; the store starts empty with one error,
// and saves fail (values stay in memory) while it is there.
//
// Reading a key with the Get of another type yields the default. Keys and string values must
// be valid UTF-8 (ArgumentException otherwise). Main-thread use is expected; all calls are
// nevertheless thread-safe.
#include <functional>
#include <string>

namespace engine {

class PlayerPrefs {
 public:
  static constexpr const char* kFileName = "playerprefs.json";

  static bool HasKey(const std::string& key);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetInt(const std::string& key, int value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static void SetFloat(const std::string& key, float value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static void SetString(const std::string& key, const std::string& value);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes the values when they changed since the last good write. True when the file holds
  // every value afterwards; false after a failed write (reported once in the log as an
  // error until a write succeeds again; the values stay in memory and are written by the
  // next save).
  static bool Save();

  // Loads the store of a persistent folder (created on the first write). Saves pending
  // changes of a previously opened folder first; values set before any folder was open are
  // kept over the loaded ones (and written by the next save).
  static void Open(const std::string& folder);
  static std::string filePath();  // empty before Open
  static bool dirty();
  // The end-of-frame save; does nothing when no value changed.
  static void SaveIfDirty();

  // Failure injection for the write steps. The hook is asked before each step; returning
  // true makes that step fail. A failing Write step writes half of the data first, as an
  // interrupted write would.
  enum class WriteStep { Open, Write, Sync, Rename };
  static void SetWriteFailureHookForTests(std::function<bool(WriteStep)> hook);
  // Forgets every value, the folder, the hook and the failure state (writes nothing).
  static void ResetForTests();
};

}  // namespace engine
