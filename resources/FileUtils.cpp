/*
 * Wraps std::filesystem and file streams in the resource layer's file helpers. The tolerant
 * readers test for a regular file, load it whole through ReadAll and turn an exception into a
 * logged, empty result; WriteFile and WriteStringFile do the same with false, after creating the
 * parent folders. ReadAllText, WriteAllText and ReadAllTextFromSA instead let errors reach the
 * caller.
 */
#include "resources/FileUtils.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/GameUtils.h"
#include "engine/assets/PathGuard.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/value/ScriptError.h"
#include "resources/CPathManager.h"
#include "resources/WebFileRead.h"

namespace fs = std::filesystem;

namespace {

// The error_code overload turns a failed query into false where the other one would throw. A
// folder is false too.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

// Can throw filesystem_error, so callers run it inside their try block. A bare file name has no
// parent and creates nothing.
void MakeParent(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
}

// Whole file; throws ScriptError on a read error.
FileUtils::Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptError("IOException", "Sharing violation on path " + path);
  FileUtils::Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ScriptError("IOException", "Read error on path " + path);
  return out;
}

// mode chooses between replacing (trunc) and adding at the end (app).
void WriteAll(const std::string& path, const char* data, size_t size, std::ios::openmode mode) {
  std::ofstream out(path, std::ios::binary | mode);
  if (!out) throw ScriptError("IOException", "Could not open " + path);
  out.write(data, static_cast<std::streamsize>(size));
  // Flushing before the check brings out errors of buffered data, such as a full disk, which the
  // destructor would swallow.
  out.flush();
  if (!out) throw ScriptError("IOException", "Write error on path " + path);
}

void LogFailure(const std::exception& e) { GameUtils::LogError(e.what()); }

std::optional<FileUtils::Bytes> WithoutBom(const std::string& path) {
  if (!IsFile(path)) return std::nullopt;
  try {
    FileUtils::Bytes b = ReadAll(path);
    // EF BB BF is the UTF-8 byte order mark. A file of just these three bytes gives an empty
    // buffer, not nullopt.
    if (b.size() > 2 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) b.erase(b.begin(), b.begin() + 3);
    return b;
  } catch (const std::exception& e) {
    LogFailure(e);
    return std::nullopt;
  }
}

// ASCII letters only, so UTF-8 sequences pass through unchanged and the locale plays no part.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Either the subfolders or the regular files directly in dir, sorted because directory_iterator
// promises no order. A folder that cannot be opened gives an empty list.
std::vector<fs::path> SortedEntries(const fs::path& dir, bool folders) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so an entry whose type cannot be read is skipped without ending the
    // loop, which stops on ec.
    std::error_code tec;
    bool isDir = it->is_directory(tec);
    if (isDir == folders && (folders || it->is_regular_file(tec))) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

std::string FileUtils::GetWebPath(const std::string& fileName) { return WebPath + fileName; }

// The address changes whenever the date text does, so a cache keyed by the full address then
// misses.
std::string FileUtils::GetWebPathWithTime(const std::string& fileName) {
  return WebPath + fileName + "?t=" + GameUtils::GetDateString();
}

// The second argument is ignored; no scheme is added here, unlike in PersistentDataPath.
std::string FileUtils::StreamingAssetsPath(const std::string& fileName, bool) {
  return engine::Application::streamingAssetsPath() + "/" + fileName;
}

std::string FileUtils::PersistentDataPath(const std::string& fileName, bool isWWW) {
  std::string p = engine::Application::persistentDataPath() + "/" + fileName;
  return isWWW ? "file://" + p : p;
}

// Reads the path table, so InitPath must have run: before that the root is empty and the result is
// just fileName. PersistentDataPath asks the engine directly.
std::string FileUtils::GetPersistentDataPath(const std::string& fileName) {
  if (fileName.empty()) return "";
  return (fs::path(Singleton<CPathManager>::Instance().persistentDataPath) / fileName).string();
}

bool FileUtils::Exists(const std::string& path) { return IsFile(path); }

// Creates the folders above path, not path itself: "/a/b/c.txt" yields "/a/b". A failure to create
// them throws to the caller.
void FileUtils::CheckDirectory(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty() && !fs::is_directory(parent, ec)) fs::create_directories(parent);
}

// A name SafeJoin refuses is logged with the reason and gives nullopt, so the caller gets no path
// to use by mistake.
std::optional<std::string> FileUtils::ContainedPath(const std::string& root, const std::string& name) {
  std::string why;
  auto joined = engine::SafeJoin(root, name, &why);
  if (!joined) {
    GameUtils::LogError("refused file name " + name + ": " + why);
    return std::nullopt;
  }
  return joined->string();
}

// Id "12", hash "ab" and extension ".ab" give "12_ab.ab" behind the folder text. No separator is
// inserted after TableDir's result.
std::string FileUtils::ResourceFileName(const std::string& path, const std::string& id, const std::string& hash,
                                        const std::string& extension) {
  return TableDir(path) + id + "_" + hash + extension;
}

// "" can mean a missing, unreadable or empty file; ReadFileBytes tells the empty one apart.
std::string FileUtils::ReadFile(const std::string& path) {
  if (!IsFile(path)) return "";
  try {
    Bytes b = ReadAll(path);
    return std::string(b.begin(), b.end());
  } catch (const std::exception& e) {
    LogFailure(e);
    return "";
  }
}

// Appends to list without clearing it; a missing file leaves it unchanged.
void FileUtils::ReadFile(const std::string& path, std::vector<std::string>& list) {
  if (!IsFile(path)) return;
  try {
    Bytes b = ReadAll(path);
    std::string text(b.begin(), b.end());
    // Lines end at "\n", "\r\n" or "\r"; a final terminator adds no empty line.
    size_t start = 0;
    // "a\r\nb\n" gives "a" and "b"; "a\n\nb" keeps the empty line in the middle.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' || text[i] == '\r') {
        list.push_back(text.substr(start, i - start));
        // Steps over the "\n" of a pair, which would otherwise end a second, empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
    // The last line when the text has no final terminator.
    if (start < text.size()) list.push_back(text.substr(start));
  } catch (const std::exception& e) {
    LogFailure(e);
  }
}

std::optional<FileUtils::Bytes> FileUtils::ReadFileBytes(const std::string& path) {
  if (!IsFile(path)) return std::nullopt;
  try {
    return ReadAll(path);
  } catch (const std::exception& e) {
    LogFailure(e);
    return std::nullopt;
  }
}

std::optional<FileUtils::Bytes> FileUtils::ReadStringFileBytesRemoveBOM(const std::string& path) {
  return WithoutBom(path);
}

std::optional<std::string> FileUtils::ReadStringFileRemoveBOM(const std::string& path) {
  auto b = WithoutBom(path);
  if (!b) return std::nullopt;
  return std::string(b->begin(), b->end());
}

// Modes that create or truncate leave an empty file behind and return "" at once; only Open, and
// OpenOrCreate on an existing file, reach the read at the end.
std::string FileUtils::ReadAllText(const std::string& fileName, FileMode fileMode) {
  std::error_code ec;
  bool exists = fs::exists(fileName, ec);
  // Checked before the switch so that a missing folder gets its own error and not a failed open. A
  // name without a folder part passes.
  fs::path parent = fs::path(fileName).parent_path();
  if (!parent.empty() && !fs::is_directory(parent, ec))
    throw ScriptError("DirectoryNotFoundException", "Could not find a part of the path \"" + fileName + "\".");
  switch (fileMode) {
    case FileMode::CreateNew:
      if (exists) throw ScriptError("IOException", "The file '" + fileName + "' already exists.");
      WriteAll(fileName, "", 0, std::ios::trunc);
      return "";
    case FileMode::Create:
      WriteAll(fileName, "", 0, std::ios::trunc);
      return "";
    case FileMode::Truncate:
      if (!exists) throw ScriptError("FileNotFoundException", "Could not find file \"" + fileName + "\"");
      WriteAll(fileName, "", 0, std::ios::trunc);
      return "";
    case FileMode::Append:
      // No break follows, because errors::Argument is relied on to raise; control must not run on
      // into OpenOrCreate.
      errors::Argument("Append access can be requested only in write-only mode.");
    case FileMode::OpenOrCreate:
      if (!exists) {
        WriteAll(fileName, "", 0, std::ios::trunc);
        return "";
      }
      break;
    case FileMode::Open:
      if (!exists) throw ScriptError("FileNotFoundException", "Could not find file \"" + fileName + "\"");
      break;
  }
  Bytes b = ReadAll(fileName);
  // Drops only a complete byte order mark; a two-byte file comes back whole.
  size_t skip = (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(skip), b.end());
}

// Goes through a blocking web request because on Android streaming assets lie inside the package,
// out of reach of file streams. A failed request raises.
std::string FileUtils::ReadAllTextFromSA(const std::string& fileName) {
  engine::Debug::Log("ReadAllTextFromSA=========" + fileName);
  WebFileReadResult r = WebFileRead::Get(fileName);
  if (!r.ok) throw ScriptError("Exception", "文件读取异常");
  return r.body;
}

bool FileUtils::WriteFile(const std::string& path, const std::string& data) {
  try {
    MakeParent(path);
    WriteAll(path, data.data(), data.size(), std::ios::trunc);
    return true;
  } catch (const std::exception& e) {
    LogFailure(e);
    return false;
  }
}

bool FileUtils::WriteFile(const std::string& path, const Bytes& bytes) {
  try {
    MakeParent(path);
    WriteAll(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), std::ios::trunc);
    return true;
  } catch (const std::exception& e) {
    LogFailure(e);
    return false;
  }
}

// Adds to the end, unlike WriteFile: writing "a" and then "b" leaves "ab".
bool FileUtils::WriteStringFile(const std::string& path, const std::string& data) {
  try {
    MakeParent(path);
    WriteAll(path, data.data(), data.size(), std::ios::app);
    return true;
  } catch (const std::exception& e) {
    LogFailure(e);
    return false;
  }
}

void FileUtils::WriteAllText(const std::string& fileName, const std::string& text, FileMode fileMode) {
  std::error_code ec;
  fs::path parent = fs::path(fileName).parent_path();
  // Without the parent folder nothing is written, raised or logged.
  if (!parent.empty() && !fs::is_directory(parent, ec)) return;
  bool exists = fs::exists(fileName, ec);
  switch (fileMode) {
    case FileMode::CreateNew:
      if (exists) throw ScriptError("IOException", "The file '" + fileName + "' already exists.");
      // CreateNew differs from Create only in refusing an existing file.
      [[fallthrough]];
    case FileMode::Create:
      WriteAll(fileName, text.data(), text.size(), std::ios::trunc);
      return;
    case FileMode::Truncate:
      if (!exists) throw ScriptError("FileNotFoundException", "Could not find file \"" + fileName + "\"");
      WriteAll(fileName, text.data(), text.size(), std::ios::trunc);
      return;
    case FileMode::Append:
      WriteAll(fileName, text.data(), text.size(), std::ios::app);
      return;
    case FileMode::Open:
      if (!exists) throw ScriptError("FileNotFoundException", "Could not find file \"" + fileName + "\"");
      [[fallthrough]];
    case FileMode::OpenOrCreate: {
      // Overwrites from the start and keeps whatever lies past the new text.
      if (!fs::exists(fileName, ec)) WriteAll(fileName, "", 0, std::ios::trunc);
      // in | out opens without truncating but needs an existing file, hence the creation just
      // before. Writing "XY" over "abcd" leaves "XYcd".
      std::fstream f(fileName, std::ios::binary | std::ios::in | std::ios::out);
      if (!f) throw ScriptError("IOException", "Could not open " + fileName);
      f.write(text.data(), static_cast<std::streamsize>(text.size()));
      f.flush();
      if (!f) throw ScriptError("IOException", "Write error on path " + fileName);
      return;
    }
  }
}

// A missing source counts as success and leaves the destination as it was, so true does not prove
// that destPath exists. CFileSytem::CopyFile reports false in that case.
bool FileUtils::CopyFile(const std::string& sourcePath, const std::string& destPath) {
  try {
    if (!IsFile(sourcePath)) return true;
    MakeParent(destPath);
    fs::copy_file(sourcePath, destPath, fs::copy_options::overwrite_existing);
    return true;
  } catch (const std::exception& e) {
    LogFailure(e);
    return false;
  }
}

// Fetches the source by web request, so it may be an address as well as a path. A failed request
// returns before the destination is touched.
void FileUtils::CopyResWww(const std::string& sourcePath, const std::string& dstPath) {
  WebFileReadResult r = WebFileRead::Get(sourcePath);
  if (!r.ok) return;
  try {
    size_t slash = dstPath.find_last_of('/');
    // A slash at index 0, as in "/a.txt", means the parent is the root; the substring would be
    // empty and there is nothing to create.
    if (slash != std::string::npos && slash > 0) fs::create_directories(dstPath.substr(0, slash));
    WriteAll(dstPath, r.body.data(), r.body.size(), std::ios::trunc);
  } catch (const std::exception& e) {
    LogFailure(e);
  }
}

// 0 stands for a missing, unreadable or empty file. Larger sizes saturate: 3000000000 bytes are
// reported as 2147483647.
int32_t FileUtils::GetFileSize(const std::string& path) {
  std::error_code ec;
  if (!IsFile(path)) return 0;
  auto n = fs::file_size(path, ec);
  if (ec) return 0;
  return static_cast<int32_t>(std::min<uintmax_t>(n, INT32_MAX));
}

void FileUtils::DeleteFile(const std::string& path) {
  try {
    // The guard leaves folders alone; those go through DeleteDirectory.
    if (IsFile(path)) fs::remove(path);
  } catch (const std::exception& e) {
    LogFailure(e);
  }
}

void FileUtils::DeleteDirectory(const std::string& path) {
  try {
    std::error_code ec;
    // Removes the folder with all its contents; a path to a plain file is ignored.
    if (fs::is_directory(path, ec)) fs::remove_all(path);
  } catch (const std::exception& e) {
    LogFailure(e);
  }
}

// Walks the tree with an explicit stack. files and filters are plain texts searched for the
// lower-cased extension, so they must be lower case: ".lua.txt" in files admits both ".lua" and
// ".txt". An empty files admits every extension, and filters wins over files.
std::vector<fs::path> FileUtils::GetFiles(const fs::path& directory, const std::string& files,
                                          const std::string& filters) {
  std::vector<fs::path> kept;
  std::vector<fs::path> stack{directory};
  while (!stack.empty()) {
    fs::path dir = stack.back();
    stack.pop_back();
    // The last folder pushed is visited first: with subfolders a and b, the folder's own files
    // come first, then those of b, then those of a.
    for (const auto& sub : SortedEntries(dir, true)) stack.push_back(sub);
    for (const auto& f : SortedEntries(dir, false)) {
      std::string ext = Lower(f.extension().string());
      bool wanted = files.empty() || files.find(ext) != std::string::npos;
      // An empty extension is found in any text, even an empty one, so files without an extension
      // are left out.
      bool filtered = filters.find(ext) != std::string::npos;
      if (wanted && !filtered) kept.push_back(f);
    }
  }
  return kept;
}

// Lists each subfolder before its own children, for example "a", "a/x", "b"; path itself is not
// added.
void FileUtils::AddPath(std::vector<std::string>& list, const std::string& path) {
  for (const auto& sub : SortedEntries(path, true)) {
    list.push_back(Slashes(sub.string()));
    AddPath(list, sub.string());
  }
}

void FileUtils::AddLuaSearchFile(const std::function<void(const std::string&)>& addSearchPath) {
  const std::string d = engine::Application::dataPath();
  std::vector<std::string> folders;
  // Collected first but registered after the two fixed folders below.
  AddPath(folders, d + "/Scripts/Lua/");
  addSearchPath(d + "/Scripts/Lua/");
  addSearchPath(d + "/Scripts/LuaPB");
  for (const auto& f : folders) addSearchPath(f);
  addSearchPath(d + "/ToLua/Lua/");
  // Only the direct subfolders of this root are added, whereas Scripts/Lua is walked to its full
  // depth.
  for (const auto& sub : SortedEntries(d + "/ToLua/Lua/", true)) addSearchPath(Slashes(sub.string()));
}
