#pragma once
// Files and folders addressed relative to the application's persistent data folder
// (BasePath, the folder followed by "/"). Platform file errors reach the caller as
// IOException, except where a missing file or folder is tested first.
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class AssetBundle;
}  // namespace engine

class AppPersistentDataPathFileHelper {
 public:
  // The persistent data folder + "/", taken when first used.
  static const std::string& BasePath();
  static std::string FullPath(const std::string& path) { return BasePath() + path; }

  static bool ExistsDir(const std::string& path);
  static void CreateDir(const std::string& path);
  static void DeleteDir(const std::string& path, bool recursive);
  static bool ExistsFile(const std::string& fileName);
  static bool ExistsFileByFullPath(const std::string& fileName);
  // The bundle loaded from the file (relative / absolute); null when the file does not exist
  // or is not a bundle (the engine logs why).
  static std::shared_ptr<engine::AssetBundle> GetLocalAssetBundle(const std::string& fileName);
  static std::shared_ptr<engine::AssetBundle> GetLocalAssetBundleByFullPath(const std::string& fileName);
  // nullopt when the file does not exist.
  static std::optional<std::vector<uint8_t>> GetLocalFile(const std::string& fileName);
  // Creates the folders, then creates (or truncates) the file open for reading and writing.
  static std::unique_ptr<std::fstream> CreateLocalFile(const std::string& namePath);
  static void CreateLocalFile(const std::string& fileName, const std::vector<uint8_t>* bytes);
  static void DeleteFile(const std::string& fileName);
  static void DeleteFileByFullPath(const std::string& fileName);
  // FileNotFoundException for a missing file.
  static int64_t GetLocalFileSize(const std::string& path);
  static int64_t GetLocalFileSizeByFullPath(const std::string& fullPath);
  // The file open for reading and writing without truncation; null when it does not exist.
  static std::unique_ptr<std::fstream> GetLocalFileStream(const std::string& fileName);

  static void ResetForTests();  // BasePath is taken again on next use
};
