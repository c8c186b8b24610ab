/*
 * Keeps typed values by key in one mutex-guarded state and mirrors them to a JSON file. Open fills
 * the map through LoadLocked and Parse, the setters change it and mark it dirty, and Save passes
 * it through SaveLocked, Serialize and WriteFileAtomically. The helpers ending in Locked, and the
 * file writer below them, expect the caller to hold the mutex, which is not recursive, so they
 * must not call the public methods. A failed write leaves the state dirty, which makes the next
 * save try again.
 */
#include "engine/runtime/PlayerPrefs.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/value/ScriptError.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using PrefValue = std::variant<int, float, std::string>;

struct PrefsState {
  std::mutex mutex;
  std::map<std::string, PrefValue> values;
  std::string folder;
  // True while the map holds changes that the file may lack. A successful write or a load clears
  // it; a failed write leaves it set.
  bool dirty = false;
  // Set by the first failed save and cleared by a good one or by a load, so that a save repeated
  // every frame logs one error and not one per frame.
  bool failureReported = false;
  std::function<bool(PlayerPrefs::WriteStep)> failHook;
};

// The state is built on first use, so calls made during static initialisation of other units also
// find it ready.
PrefsState& P() {
  static PrefsState s;
  return s;
}

// Decodes each sequence to its code point, because correct lead and continuation bits alone do not
// make valid UTF-8. For example, E2 82 AC gives 0x02, then 0x82, then 0x20AC and passes, while C0
// 80 decodes to 0 and is rejected as too long for its value. An empty string is valid.
bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Must come before the continuation bytes are read: a sequence cut off at the end of the
    // string would otherwise be read past its last byte.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects code points written with more bytes than they need, values above the Unicode range
    // and the surrogate halves, which UTF-8 does not allow.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

// Keys are checked when they are set because the JSON writer throws on invalid UTF-8, and one bad
// key would then break the save of the whole store.
void CheckKey(const std::string& key) {
  if (!ValidUtf8(key)) errors::Argument("PlayerPrefs key is not valid UTF-8");
}

std::string FilePathLocked(const PrefsState& s) {
  if (s.folder.empty()) return {};
  return (fs::path(s.folder) / PlayerPrefs::kFileName).string();
}

// JSON has no number for NaN or the infinities and the library would write null, so they become
// texts that Parse turns back. Widening a finite float to double is exact, so the value read back
// is the same float.
json FloatToJson(float f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
  return static_cast<double>(f);
}

// Each value is stored with its type name, so that a float such as 2 is not mistaken for an int on
// loading. Keys come out in sorted order, so equal contents give equal text.
std::string Serialize(const std::map<std::string, PrefValue>& values) {
  json out = json::object();
  out["format"] = 1;
  json vals = json::object();
  for (const auto& [key, v] : values) {
    json e = json::object();
    if (const int* i = std::get_if<int>(&v)) {
      e["type"] = "int";
      e["value"] = *i;
    } else if (const float* f = std::get_if<float>(&v)) {
      e["type"] = "float";
      e["value"] = FloatToJson(*f);
    } else {
      e["type"] = "string";
      e["value"] = std::get<std::string>(v);
    }
    vals[key] = std::move(e);
  }
  out["values"] = std::move(vals);
  return out.dump(1) + "\n";
}

// Parses the file; on a malformed file returns false with the reason.
bool Parse(const std::string& text, std::map<std::string, PrefValue>& out, std::string& reason) {
  // The last argument turns parse exceptions off; malformed text gives a discarded value instead.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    reason = "not valid JSON";
    return false;
  }
  if (!j.is_object() || !j.contains("format") || j["format"] != 1 || !j.contains("values") ||
      !j["values"].is_object()) {
    reason = "not a preference file";
    return false;
  }
  for (auto it = j["values"].begin(); it != j["values"].end(); ++it) {
    const json& e = it.value();
    // Set before the checks so that each early return below already carries the name of the entry
    // at fault. One bad entry rejects the whole file; out may then hold the entries read before
    // it, and the caller must not use them.
    reason = "bad entry \"" + it.key() + "\"";
    if (!e.is_object() || !e.contains("type") || !e.contains("value") || !e["type"].is_string()) return false;
    const std::string type = e["type"].get<std::string>();
    const json& v = e["value"];
    if (type == "int") {
      if (!v.is_number_integer()) return false;
      // The parser stores non-negative integers as unsigned and negative ones as signed. Each kind
      // is compared in its own type before narrowing, so 2147483648 is refused instead of wrapping
      // to a negative int.
      if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
        out[it.key()] = static_cast<int>(v.get<uint64_t>());
      } else {
        auto i = v.get<int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return false;
        out[it.key()] = static_cast<int>(i);
      }
    } else if (type == "float") {
      if (v.is_string()) {
        const std::string t = v.get<std::string>();
        if (t == "NaN") {
          out[it.key()] = std::numeric_limits<float>::quiet_NaN();
        } else if (t == "Infinity") {
          out[it.key()] = std::numeric_limits<float>::infinity();
        } else if (t == "-Infinity") {
          out[it.key()] = -std::numeric_limits<float>::infinity();
        } else {
          return false;
        }
      } else if (v.is_number()) {
        // Any JSON number is accepted here, so a whole number such as 3 typed by hand loads as
        // 3.0f. The range check comes before the cast because converting a double beyond the float
        // range, such as 1e39, is undefined.
        double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
        out[it.key()] = static_cast<float>(d);
      } else {
        return false;
      }
    } else if (type == "string") {
      if (!v.is_string()) return false;
      out[it.key()] = v.get<std::string>();
    } else {
      return false;
    }
  }
  reason.clear();
  return true;
}

// Without a hook no step fails. The hook runs while the store's mutex is held, so it must not call
// back into PlayerPrefs.
bool Fail(const PrefsState& s, PlayerPrefs::WriteStep step) { return s.failHook && s.failHook(step); }

// write may accept only part of the data, so the loop moves on by the count returned: of 100 bytes
// with 60 taken, the next call passes the remaining 40. A call interrupted by a signal is
// repeated; another error ends the loop with errno still set for the caller's message.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// What stands at path when it is not a regular file ("a folder", ...); empty for a regular
// file or nothing. Links are not followed: a link at the store's path is left alone too.
std::string NonRegularKind(const std::string& path) {
  struct stat st {};
  // A failed lstat counts as nothing being there, which also covers the empty path of a store
  // without a folder.
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return "not a regular file";
}

// Renames from to to unless to exists (atomically where the file system can; else by a hard
// link, which fails on an existing name as well). False with errno set on failure; EEXIST
// when the name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two codes mean that the kernel or the file system does not support the flag. Other
  // errors, EEXIST among them, are real answers and go to the caller unchanged.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// Moves the corrupt file at path aside under the first free name of path.corrupt,
// path.corrupt.1, path.corrupt.2, ... so that no file set aside before is replaced. Returns
// the name used, or empty (with the reason) when it could not be moved.
constexpr int kMaxAsideNames = 1000;
// The number is added only from the second try on: n = 0 gives path.corrupt, n = 1 gives
// path.corrupt.1, and the last try is path.corrupt.999. Trying the rename itself, and not testing
// for the name first, leaves no gap in which another process could take it.
std::string MoveAside(const std::string& path, std::string& why) {
  const std::string base = path + ".corrupt";
  for (int n = 0; n < kMaxAsideNames; ++n) {
    const std::string aside = n == 0 ? base : base + "." + std::to_string(n);
    if (RenameNoReplace(path, aside)) return aside;
    // Only a taken name is worth another try; a different error, such as a missing permission,
    // would come back for the next names too.
    if (errno != EEXIST) {
      why = std::strerror(errno);
      return {};
    }
  }
  why = "every name up to " + base + "." + std::to_string(kMaxAsideNames - 1) + " is taken";
  return {};
}

// Writes the file atomically; on failure returns false with the reason.
bool WriteFileAtomically(const PrefsState& s, const std::string& path, const std::string& data, std::string& reason) {
  using Step = PlayerPrefs::WriteStep;
  std::error_code ec;
  fs::create_directories(s.folder, ec);
  if (ec) {
    reason = "cannot create folder " + s.folder + ": " + ec.message();
    return false;
  }
  // The temporary file stands in the same folder as the target, because rename cannot cross file
  // systems.
  const std::string tmp = path + ".tmp";
  // The injected failure sets errno as a real open would, so the message below has a cause to
  // print. Truncation discards what an interrupted earlier write may have left, and mode 0600
  // gives a newly created file to its owner alone.
  int fd = Fail(s, Step::Open) ? (errno = EIO, -1) : ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    reason = "cannot create " + tmp + ": " + std::strerror(errno);
    return false;
  }
  // Common exit for failures while fd is open. The callers build the message before the call, so
  // the close and unlink in here cannot change the errno it reports.
  auto abandon = [&](const std::string& why) {
    reason = why;
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  };
  if (Fail(s, Step::Write)) {
    WriteAll(fd, data.data(), data.size() / 2);
    return abandon("write to " + tmp + " failed: injected failure");
  }
  if (!WriteAll(fd, data.data(), data.size())) return abandon("write to " + tmp + " failed: " + std::strerror(errno));
  // The data must reach the disk before the rename. In the other order a crash could leave the
  // final name pointing at an empty or partial file.
  if (Fail(s, Step::Sync) || ::fsync(fd) != 0) return abandon("sync of " + tmp + " failed");
  // Some file systems report write errors only at close. The descriptor is not closed a second
  // time on failure, so this branch does not use abandon.
  if (::close(fd) != 0) {
    reason = "close of " + tmp + " failed: " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  // Only a regular file is ever replaced; a folder, link or other entry at the path stays.
  if (std::string kind = NonRegularKind(path); !kind.empty()) {
    reason = path + " is " + kind + ", not a regular file; it is left alone";
    ::unlink(tmp.c_str());
    return false;
  }
  if (Fail(s, Step::Rename) || ::rename(tmp.c_str(), path.c_str()) != 0) {
    reason = "rename of " + tmp + " failed";
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dfd = ::open(s.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    int rc = ::fsync(dfd);
    ::close(dfd);
    // The new file is already in place here, but its name may not survive a crash. Returning false
    // keeps the store dirty, and the next save writes the file again.
    if (rc != 0) {
      reason = "sync of folder " + s.folder + " failed";
      return false;
    }
  }
  return true;
}

// Log lines are written after the lock is released, so that a log callback may use the store.
struct Pending {
  LogType type = LogType::Log;
  std::string text;
  void Flush() {
    if (!text.empty()) Debug::Write(type, text);
  }
};

bool SaveLocked(PrefsState& s, Pending& log) {
  // Makes saving every frame cheap: without changes neither the text is built nor the disk
  // touched.
  if (!s.dirty) return true;
  std::string reason;
  bool ok = false;
  const std::string path = FilePathLocked(s);
  if (path.empty()) {
    reason = "no persistent data folder is set; values are kept in memory only";
  } else {
    ok = WriteFileAtomically(s, path, Serialize(s.values), reason);
  }
  if (ok) {
    s.dirty = false;
    s.failureReported = false;
    return true;
  }
  if (!s.failureReported) {
    s.failureReported = true;
    log = {LogType::Error, "PlayerPrefs: saving failed: " + reason};
  }
  return false;
}

void LoadLocked(PrefsState& s, Pending& log) {
  // Cleared before anything can fail, so each early return below leaves an empty store with no
  // pending changes.
  s.values.clear();
  s.dirty = false;
  s.failureReported = false;
  const std::string path = FilePathLocked(s);
  if (std::string kind = NonRegularKind(path); !kind.empty()) {
    // Not read, moved or replaced: it is not ours to touch (and a pipe would block a read).
    log = {LogType::Error, "PlayerPrefs: " + path + " is " + kind +
                               ", not a regular file; it is left alone and the values are kept in memory only"};
    return;
  }
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    log = {LogType::Warning, "PlayerPrefs: no preference file at " + path + "; starting empty"};
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  // An empty file gives an empty text, which Parse refuses, so it is handled as corrupt and not as
  // missing.
  if (in) ss << in.rdbuf();
  if (!in || in.bad()) {
    log = {LogType::Warning,
           "PlayerPrefs: cannot read " + path + "; starting empty (the file is replaced when a value is set)"};
    return;
  }
  // Parse fills a local map, and only a complete result is moved into the store; entries read
  // before a bad one are dropped.
  std::map<std::string, PrefValue> loaded;
  std::string reason;
  if (Parse(ss.str(), loaded, reason)) {
    s.values = std::move(loaded);
    return;
  }
  std::string why;
  const std::string aside = MoveAside(path, why);
  if (!aside.empty()) {
    log = {LogType::Warning,
           "PlayerPrefs: preference file " + path + " is corrupt (" + reason + "); moved to " + aside + ", starting empty"};
  } else {
    log = {LogType::Warning, "PlayerPrefs: preference file " + path + " is corrupt (" + reason +
                                 "); it cannot be moved aside (" + why +
                                 "); starting empty (the file is kept until a value is set)"};
  }
}

template <class T>
void SetValue(const std::string& key, T value) {
  // Checked before the lock is taken and before the map is touched, so a rejected key changes
  // nothing.
  CheckKey(key);
  auto& s = P();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.values[key] = std::move(value);
  s.dirty = true;
}

// The stored type must be exactly T, and no conversion is tried: after SetInt("guide", 3),
// GetFloat("guide", 1.5f) returns 1.5. The result is a copy, so it stays valid when another thread
// changes the map after the lock is released.
template <class T>
T GetValue(const std::string& key, const T& def) {
  auto& s = P();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.values.find(key);
  if (it == s.values.end()) return def;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return def;
}

}  // namespace

bool PlayerPrefs::HasKey(const std::string& key) {
  auto& s = P();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.values.count(key) != 0;
}

int PlayerPrefs::GetInt(const std::string& key, int def) { return GetValue<int>(key, def); }
void PlayerPrefs::SetInt(const std::string& key, int value) { SetValue(key, value); }
float PlayerPrefs::GetFloat(const std::string& key, float def) { return GetValue<float>(key, def); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { SetValue(key, value); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
  return GetValue<std::string>(key, def);
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  // Same reason as for keys: text that the JSON writer refuses must not enter the map.
  if (!ValidUtf8(value)) errors::Argument("PlayerPrefs value is not valid UTF-8");
  SetValue(key, value);
}

void PlayerPrefs::DeleteKey(const std::string& key) {
  auto& s = P();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Deleting an absent key changes nothing and so causes no write.
  if (s.values.erase(key) != 0) s.dirty = true;
}

void PlayerPrefs::DeleteAll() {
  auto& s = P();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.values.clear();
  s.dirty = true;
}

bool PlayerPrefs::Save() {
  auto& s = P();
  Pending log;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    ok = SaveLocked(s, log);
  }
  log.Flush();
  return ok;
}

// The result can be dropped because a failed save stays dirty and is tried again at the next call.
void PlayerPrefs::SaveIfDirty() { Save(); }

void PlayerPrefs::Open(const std::string& folder) {
  if (folder.empty()) errors::Argument("PlayerPrefs folder must not be empty");
  Application::InstallServiceHooks();  // the end-of-frame save
  auto& s = P();
  Pending saveLog, loadLog;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Values set while no folder was open are kept over the folder's values.
    std::map<std::string, PrefValue> unsaved;
    // Has to run before the folder changes, because SaveLocked takes its target path from
    // s.folder.
    if (!s.folder.empty() && s.dirty) SaveLocked(s, saveLog);
    // Copied out because LoadLocked clears the map.
    if (s.folder.empty() && s.dirty) unsaved = s.values;
    s.folder = folder;
    LoadLocked(s, loadLog);
    if (!unsaved.empty()) {
      // Merged key by key: with volume 0.5 set early and a file holding volume 1 and guide 3, the
      // store ends with volume 0.5 and guide 3. LoadLocked has cleared dirty, so it is set again
      // to get the merged values written.
      for (auto& [k, v] : unsaved) s.values[k] = std::move(v);
      s.dirty = true;
    }
  }
  saveLog.Flush();
  loadLog.Flush();
}

std::string PlayerPrefs::filePath() {
  auto& s = P();
  std::lock_guard<std::mutex> lock(s.mutex);
  return FilePathLocked(s);
}

bool PlayerPrefs::dirty() {
  auto& s = P();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.dirty;
}

void PlayerPrefs::SetWriteFailureHookForTests(std::function<bool(WriteStep)> hook) {
  auto& s = P();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failHook = std::move(hook);
}

void PlayerPrefs::ResetForTests() {
  auto& s = P();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.values.clear();
  s.folder.clear();
  s.dirty = false;
  s.failureReported = false;
  s.failHook = nullptr;
}

}  // namespace engine
