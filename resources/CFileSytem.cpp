/*
 * Reads, writes, copies and deletes files, with web reads for URLs and for backups. Relative paths
 * are resolved under CPathManager's outerRootDir, and the backup readers go to a second base
 * address when the outer file can't serve. Most failures end as an empty string, nullopt or false
 * instead of an exception, some with a log line; CheckDirectory and the two decompress methods let
 * exceptions through. The binary backup reader inflates what it reads, while the plain readers
 * return the stored bytes.
 */
#include "resources/CFileSytem.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/GameUtils.h"
#include "core/Inflate.h"
#include "engine/value/ScriptError.h"
#include "resources/CPathManager.h"
#include "resources/WebFileRead.h"

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a missing or unreachable path count as "not a file" instead of
// throwing. Directories give false as well.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Binary mode keeps line endings and byte counts as stored. An empty file gives an empty vector; a
// failed open or read throws, and the callers decide what that becomes.
CFileSytem::Bytes ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptError("IOException", "Sharing violation on path " + path);
  CFileSytem::Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ScriptError("IOException", "Read error on path " + path);
  return out;
}

// The name in logName serves the error message only. Missing parent folders are created first, and
// the old content is gone once the file is opened, so a write that fails midway doesn't bring it
// back.
bool WriteText(const std::string& logName, const std::string& path, const std::string& text) {
  try {
    fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    // A bare name such as "a.txt" has an empty parent, which create_directories must not be given.
    if (!parent.empty() && !fs::is_directory(parent, ec)) fs::create_directories(parent);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ScriptError("IOException", "Could not open " + path);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing here brings a late write error to the check below; the stream's destructor would
    // swallow it.
    out.flush();
    if (!out) throw ScriptError("IOException", "Write error on path " + path);
    return true;
  } catch (const std::exception& e) {
    GameUtils::LogError("write string file error1 " + logName + " " + e.what());
    return false;
  }
}

}  // namespace

// Plain joining: with the root "/data", "cfg/a.txt" becomes "/data/cfg/a.txt".
std::string CFileSytem::RelativePathToOutterPath(const std::string& relativePath) {
  return Singleton<CPathManager>::Instance().outerRootDir + "/" + relativePath;
}

std::string CFileSytem::RelativePathToBackupPath(const std::string& backupDir, const std::string& relativePath) {
  return backupDir + "/" + relativePath;
}

// The backup is asked only when the outer file doesn't exist. An outer file that exists but can't
// be read gives "" at once, so callers can't tell a failure from an empty file.
std::string CFileSytem::ReadAStringFileWithBackup(const std::string& relativeFile, const std::string& backUpDir) {
  std::string path = RelativePathToOutterPath(relativeFile);
  if (IsFile(path)) {
    try {
      Bytes b = ReadWhole(path);
      return std::string(b.begin(), b.end());
    } catch (const std::exception& e) {
      GameUtils::LogError("read string file error1 " + relativeFile + " " + e.what());
      return "";
    }
  }
  if (backUpDir.empty()) return "";
  std::string url = RelativePathToBackupPath(backUpDir, relativeFile);
  GameUtils::Log("ReadAStringFileWithBackup=========" + url);
  WebFileReadResult r = WebFileRead::Get(url);
  if (!r.ok) {
    GameUtils::LogError("read string file error2 " + relativeFile + " " + r.error);
    return "";
  }
  return r.body;
}

// Unlike the string version, an outer file that fails to read or inflate is logged and the backup
// is tried next. Without a backup address the result is nullopt.
std::optional<CFileSytem::Bytes> CFileSytem::ReadBinaryFileWithBackup(const std::string& relativeFile,
                                                                      const std::string& backUpDir) {
  std::string path = RelativePathToOutterPath(relativeFile);
  if (IsFile(path)) {
    try {
      return DecompressFile(path);
    } catch (const std::exception& e) {
      GameUtils::LogError("read binary file error1 " + relativeFile + " " + e.what());
    }
  }
  if (backUpDir.empty()) return std::nullopt;
  WebFileReadResult r = WebFileRead::Get(RelativePathToBackupPath(backUpDir, relativeFile));
  if (!r.ok) {
    GameUtils::LogError("read binary file error2 " + relativeFile + " " + r.error);
    return std::nullopt;
  }
  // The backup body is compressed like the outer file, so it takes the same inflate step.
  return DecompressBytes(Bytes(r.body.begin(), r.body.end()));
}

std::string CFileSytem::ReadAStringFile(const std::string& filePath) {
  if (filePath.find("://") != std::string::npos) {
    WebFileReadResult r = WebFileRead::Get(filePath);
    return r.ok ? r.body : std::string();
  }
  if (!IsFile(filePath)) return "";
  try {
    Bytes b = ReadWhole(filePath);
    return std::string(b.begin(), b.end());
  } catch (const std::exception&) {
    return "";
  }
}

// Here nullopt means failure and an empty vector means an empty file, a difference ReadAStringFile
// can't express. The bytes are not inflated.
std::optional<CFileSytem::Bytes> CFileSytem::ReadBinaryFile(const std::string& filePath) {
  if (filePath.find("://") != std::string::npos) {
    WebFileReadResult r = WebFileRead::Get(filePath);
    if (!r.ok) return std::nullopt;
    return Bytes(r.body.begin(), r.body.end());
  }
  if (!IsFile(filePath)) return std::nullopt;
  try {
    return ReadWhole(filePath);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool CFileSytem::WriteAStringFile(const std::string& relativeFile, const std::string& text) {
  // The log gets the short relative name, the write gets the full path.
  return WriteText(relativeFile, RelativePathToOutterPath(relativeFile), text);
}

bool CFileSytem::WriteStringToFile(const std::string& file, const std::string& text) {
  return WriteText(file, file, text);
}

void CFileSytem::DeleteFile(const std::string& path) {
  try {
    // A missing path or a directory is left alone without a log line.
    if (IsFile(path)) fs::remove(path);
  } catch (const std::exception& e) {
    GameUtils::LogError(e.what());
  }
}

void CFileSytem::DeleteDirectory(const std::string& path) {
  try {
    std::error_code ec;
    // Removes the whole tree below path; a plain file at that path is not touched.
    if (fs::is_directory(path, ec)) fs::remove_all(path);
  } catch (const std::exception& e) {
    GameUtils::LogError(e.what());
  }
}

// An existing destination is overwritten and its missing parent folders are created. A missing
// source returns false without logging, while a failed copy is logged first.
bool CFileSytem::CopyFile(const std::string& sourcePath, const std::string& destPath) {
  try {
    if (!IsFile(sourcePath)) return false;
    fs::path parent = fs::path(destPath).parent_path();
    std::error_code ec;
    if (!parent.empty() && !fs::is_directory(parent, ec)) fs::create_directories(parent);
    fs::copy_file(sourcePath, destPath, fs::copy_options::overwrite_existing);
    return true;
  } catch (const std::exception& e) {
    GameUtils::LogError(e.what());
    return false;
  }
}

// Creates the folder that would hold path, not path itself: "a/b/c.txt" makes "a/b". To get
// "a/b/c" as a folder, the argument needs a trailing slash. There is no try here, so a failed
// creation throws to the caller.
void CFileSytem::CheckDirectory(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty() && !fs::is_directory(parent, ec)) fs::create_directories(parent);
}

// A failed read throws from ReadWhole before anything is inflated; ReadBinaryFileWithBackup
// catches that and moves on to its backup.
CFileSytem::Bytes CFileSytem::DecompressFile(const std::string& path) { return Inflate::Raw(ReadWhole(path), 1024); }

CFileSytem::Bytes CFileSytem::DecompressBytes(const Bytes& data) { return Inflate::Raw(data, 1024); }
