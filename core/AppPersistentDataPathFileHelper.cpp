/*
 * Creates, reads, measures, opens and deletes files and folders under the application's persistent
 * data folder. Calls taking a relative name turn it into a full path with FullPath, and several
 * then hand over to a ByFullPath variant that does the work. A missing file or folder is an
 * ordinary answer for most calls: false, null, an empty optional, or a delete that does nothing.
 * Other file system failures are reported through errors::IO.
 */
#include "core/AppPersistentDataPathFileHelper.h"

#include <filesystem>
#include <mutex>

#include "engine/value/ScriptError.h"
#include "engine/assets/AssetBundle.h"
#include "engine/runtime/Application.h"

namespace fs = std::filesystem;

namespace {
std::optional<std::string>& BaseSlot() {
  static std::optional<std::string> base;
  return base;
}

// The file system calls here use the overloads that fill an error code and do not throw; this
// turns a set code into an IO error that names the operation.
void Check(const std::error_code& ec, const std::string& what) {
  if (ec) errors::IO(what + ": " + ec.message());
}

void CreateParent(const std::string& full) {
  fs::path parent = fs::path(full).parent_path();
  // A bare name such as "a.bin" has no parent, so there is nothing to create; "/data/save/a.bin"
  // gives "/data/save".
  if (parent.empty()) return;
  std::error_code ec;
  fs::create_directories(parent, ec);
  Check(ec, "Could not create folder '" + parent.string() + "'");
}
}  // namespace

// The path is read from Application on the first call and then cached, so a later change of the
// configured folder has no effect until ResetForTests. The returned reference points into the
// cache and must not be kept across that reset.
const std::string& AppPersistentDataPathFileHelper::BasePath() {
  auto& base = BaseSlot();
  if (!base) base = engine::Application::persistentDataPath() + "/";
  return *base;
}

void AppPersistentDataPathFileHelper::ResetForTests() { BaseSlot().reset(); }

bool AppPersistentDataPathFileHelper::ExistsDir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(FullPath(path), ec);
}

void AppPersistentDataPathFileHelper::CreateDir(const std::string& path) {
  if (ExistsDir(path)) return;
  std::error_code ec;
  fs::create_directories(FullPath(path), ec);
  Check(ec, "Could not create folder '" + path + "'");
}

void AppPersistentDataPathFileHelper::DeleteDir(const std::string& path, bool recursive) {
  if (!ExistsDir(path)) return;
  std::error_code ec;
  if (recursive) {
    fs::remove_all(FullPath(path), ec);
  } else {
    // Removes an empty folder only; one with contents sets the error code and ends in Check.
    fs::remove(FullPath(path), ec);
  }
  Check(ec, "Could not delete folder '" + path + "'");
}

bool AppPersistentDataPathFileHelper::ExistsFile(const std::string& fileName) {
  return ExistsFileByFullPath(FullPath(fileName));
}

// True for regular files only: a folder of that name, or a path that cannot be queried, gives
// false.
bool AppPersistentDataPathFileHelper::ExistsFileByFullPath(const std::string& fileName) {
  std::error_code ec;
  return fs::is_regular_file(fileName, ec);
}

std::shared_ptr<engine::AssetBundle> AppPersistentDataPathFileHelper::GetLocalAssetBundle(const std::string& fileName) {
  return GetLocalAssetBundleByFullPath(FullPath(fileName));
}

std::shared_ptr<engine::AssetBundle> AppPersistentDataPathFileHelper::GetLocalAssetBundleByFullPath(
    const std::string& fileName) {
  if (!ExistsFileByFullPath(fileName)) return nullptr;
  return engine::AssetBundle::LoadFromFile(fileName);
}

// An absent file gives nullopt, while an existing empty file gives an empty vector, so callers can
// tell the two apart.
std::optional<std::vector<uint8_t>> AppPersistentDataPathFileHelper::GetLocalFile(const std::string& fileName) {
  const std::string full = FullPath(fileName);
  if (!ExistsFileByFullPath(full)) return std::nullopt;
  std::ifstream in(full, std::ios::binary);
  if (!in) errors::IO("Could not open file '" + full + "'");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) errors::IO("Read error on file '" + full + "'");
  return bytes;
}

std::unique_ptr<std::fstream> AppPersistentDataPathFileHelper::CreateLocalFile(const std::string& namePath) {
  const std::string full = FullPath(namePath);
  CreateParent(full);
  // With in and out together, trunc is what lets a new file be created; it also empties an
  // existing one.
  auto f = std::make_unique<std::fstream>(full, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (!*f) errors::IO("Could not create file '" + full + "'");
  return f;
}

// Null or empty bytes still create the file, or empty the old one.
void AppPersistentDataPathFileHelper::CreateLocalFile(const std::string& fileName, const std::vector<uint8_t>* bytes) {
  auto f = CreateLocalFile(fileName);
  if (bytes && !bytes->empty()) f->write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // Buffered bytes may reach the file only on close, so the state is tested afterwards; an earlier
  // failed write still shows there too.
  f->close();
  if (f->fail()) errors::IO("Write error on file '" + fileName + "'");
}

void AppPersistentDataPathFileHelper::DeleteFile(const std::string& fileName) { DeleteFileByFullPath(FullPath(fileName)); }

void AppPersistentDataPathFileHelper::DeleteFileByFullPath(const std::string& fileName) {
  if (!ExistsFileByFullPath(fileName)) return;
  std::error_code ec;
  fs::remove(fileName, ec);
  Check(ec, "Could not delete file '" + fileName + "'");
}

int64_t AppPersistentDataPathFileHelper::GetLocalFileSize(const std::string& path) {
  return GetLocalFileSizeByFullPath(FullPath(path));
}

// Unlike the other lookups, a missing file throws here, and any other failure to get the size
// raises the same exception.
int64_t AppPersistentDataPathFileHelper::GetLocalFileSizeByFullPath(const std::string& fullPath) {
  std::error_code ec;
  auto size = fs::file_size(fullPath, ec);
  if (ec) throw ScriptError("FileNotFoundException", "Could not find file '" + fullPath + "'.");
  return static_cast<int64_t>(size);
}

std::unique_ptr<std::fstream> AppPersistentDataPathFileHelper::GetLocalFileStream(const std::string& fileName) {
  const std::string full = FullPath(fileName);
  if (!ExistsFileByFullPath(full)) return nullptr;
  // Without trunc the contents are kept. Opening for both reading and writing means a file without
  // write permission fails here and does not come back as a read-only stream.
  auto f = std::make_unique<std::fstream>(full, std::ios::in | std::ios::out | std::ios::binary);
  if (!*f) errors::IO("Could not open file '" + full + "'");
  return f;
}
