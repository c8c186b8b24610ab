#pragma once
// FileUtils: the three places of the resource system (content-server root, in-package folder,
// persistent folder) and whole-file reads, writes, copies, deletes, sizes and scans.
//
// Helpers that return a value report failure by value ("" , nullopt for the system's null,
// false, 0) and log the error's message through GameUtils::LogError; ReadAllText and
// WriteAllText let errors reach the caller (ScriptError "IOException",
// "FileNotFoundException", "DirectoryNotFoundException"). Exists, ReadFile, WriteFile,
// CopyFile and DeleteFile use no main-thread service and may run on any thread.
//
// File names that come from downloaded content (file lists, the resource table, bundle
// manifests, server replies) are joined to their root through ContainedPath before anything
// is written or deleted; names the program makes itself are used as they are.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// .NET FileMode values.
enum class FileMode : int32_t { CreateNew = 1, Create = 2, Open = 3, OpenOrCreate = 4, Truncate = 5, Append = 6 };

class FileUtils {
 public:
  using Bytes = std::vector<uint8_t>;

  // Content-server root, ending in "/"; written by the root object (Game.SetCdnFullPath).
  static inline std::string WebPath;

  // ---- paths -----------------------------------------------------------------------------
  static std::string GetWebPath(const std::string& fileName);
  // WebPath + fileName + "?t=" + local time as "yyyyMMddHHmmssffff".
  static std::string GetWebPathWithTime(const std::string& fileName);
  // In-package folder + "/" + fileName; isWWW never adds a scheme.
  static std::string StreamingAssetsPath(const std::string& fileName, bool isWWW);
  // Persistent folder + "/" + fileName, with "file://" in front when isWWW.
  static std::string PersistentDataPath(const std::string& fileName, bool isWWW);
  // "" for an empty name, else CPathManager.persistentDataPath path-combined with fileName.
  static std::string GetPersistentDataPath(const std::string& fileName);
  static std::string GetOSFilePath(const std::string& filePath) { return filePath; }
  static bool Exists(const std::string& path);
  // Creates the folder part of path (every missing level).
  static void CheckDirectory(const std::string& path);

  // ---- containment of names from downloaded content --------------------------------------
  // root joined with name when name is a safe relative path that stays under root (the
  // engine's PathGuard); otherwise logs "refused file name {0}: {1}" and returns nullopt,
  // which the caller counts as a failed download or write of that entry.
  static std::optional<std::string> ContainedPath(const std::string& root, const std::string& name);
  // The relative file name of a resource-table entry, path + id + "_" + hash + extension, with
  // the table's root spellings "./" and "/" read as the empty path.
  static std::string ResourceFileName(const std::string& path, const std::string& id, const std::string& hash,
                                      const std::string& extension);
  // A table entry's folder with the root spellings "./" and "/" read as the empty path.
  static std::string TableDir(const std::string& path) { return (path == "./" || path == "/") ? std::string() : path; }

  // ---- reads -----------------------------------------------------------------------------
  // UTF-8 text, a byte-order mark kept; "" when missing or on error (logged).
  static std::string ReadFile(const std::string& path);
  // Appends every line; nothing when missing; errors logged.
  static void ReadFile(const std::string& path, std::vector<std::string>& list);
  static std::optional<Bytes> ReadFileBytes(const std::string& path);
  // Without a leading EF BB BF when the file is longer than 2 bytes; nullopt when missing.
  static std::optional<Bytes> ReadStringFileBytesRemoveBOM(const std::string& path);
  static std::optional<std::string> ReadStringFileRemoveBOM(const std::string& path);
  // Opens with the mode and reads to the end; errors reach the caller.
  static std::string ReadAllText(const std::string& fileName, FileMode fileMode);
  // Reads through the blocking web read; raises "文件读取异常" on an error or at the bound.
  static std::string ReadAllTextFromSA(const std::string& fileName);

  // ---- writes, copies, deletes -----------------------------------------------------------
  static bool WriteFile(const std::string& path, const std::string& data);
  static bool WriteFile(const std::string& path, const Bytes& bytes);
  // Appends (the exception log file).
  static bool WriteStringFile(const std::string& path, const std::string& data);
  // Nothing when the folder of fileName is missing; otherwise writes with the mode; errors
  // reach the caller.
  static void WriteAllText(const std::string& fileName, const std::string& text, FileMode fileMode);
  // True for a missing source (nothing copied); overwrites; false on error (logged).
  static bool CopyFile(const std::string& sourcePath, const std::string& destPath);
  // Blocking GET of sourcePath, bytes written to dstPath; nothing on an error or at the bound.
  static void CopyResWww(const std::string& sourcePath, const std::string& dstPath);
  static int32_t GetFileSize(const std::string& path);
  static void DeleteFile(const std::string& path);
  static void DeleteDirectory(const std::string& path);

  // ---- scans -----------------------------------------------------------------------------
  // Depth-first walk (a stack; sub-folders in name order, so the last is visited first);
  // keeps a file when its lower-case extension occurs as a substring of files (or files is
  // empty) and does not occur in filters.
  static std::vector<std::filesystem::path> GetFiles(const std::filesystem::path& directory, const std::string& files,
                                                     const std::string& filters);
  // Appends every folder below path, at any depth, "\\" turned into "/".
  static void AddPath(std::vector<std::string>& list, const std::string& path);
  // The development Lua search folders under the application data folder, in their order,
  // each handed to addSearchPath.
  static void AddLuaSearchFile(const std::function<void(const std::string&)>& addSearchPath);
};
