#pragma once
// CFileSytem: file operations over the persistent root of the asset-bundle pipeline: text and
// raw-DEFLATE reads with a backup copy fetched from another folder (normally the in-package
// one), reads by path or URL, text writes, deletes, copies and the inflater. Main thread.
//
// Reads through a web request (backups and "://" paths) block on WebFileRead, bounded; the
// bound counts as a request error. Failures are logged and reported by value ("" , nullopt,
// false); only DecompressFile and DecompressBytes raise (InflateError, or IOException for a
// file that cannot be opened).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CFileSytem {
 public:
  using Bytes = std::vector<uint8_t>;

  static std::string GetOSFilePath(const std::string& filePath) { return filePath; }
  // CPathManager.outerRootDir + "/" + relativePath.
  static std::string RelativePathToOutterPath(const std::string& relativePath);
  static std::string RelativePathToBackupPath(const std::string& backupDir, const std::string& relativePath);

  // The persistent text; "" when it cannot be read (without trying the backup); else the
  // backup fetched by request; "" on any failure.
  static std::string ReadAStringFileWithBackup(const std::string& relativeFile, const std::string& backUpDir);
  // The persistent file inflated; on an inflate or read error (logged "read binary file
  // error1 {0} {1}") or when it is missing, the backup inflated (an inflate error of the
  // backup propagates); nullopt when there is no backup folder or the request fails.
  static std::optional<Bytes> ReadBinaryFileWithBackup(const std::string& relativeFile, const std::string& backUpDir);

  static std::string ReadAStringFile(const std::string& filePath);
  static std::optional<Bytes> ReadBinaryFile(const std::string& filePath);
  static bool WriteAStringFile(const std::string& relativeFile, const std::string& text);
  static bool WriteStringToFile(const std::string& file, const std::string& text);
  static void DeleteFile(const std::string& path);
  static void DeleteDirectory(const std::string& path);
  // False when the source is missing; overwrites; false on error (logged).
  static bool CopyFile(const std::string& sourcePath, const std::string& destPath);
  static void CheckDirectory(const std::string& path);
  static Bytes DecompressFile(const std::string& path);
  static Bytes DecompressBytes(const Bytes& data);
};
