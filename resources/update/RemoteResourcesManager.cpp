/*
 * Keeps track of which bundles the server lists and which are held locally, and downloads the
 * missing ones. The local list is loaded first, then the server list is compared with it: bundles
 * with a changed md5 are dropped and missing ADD bundles are queued. Work, a coroutine, drains
 * _filesToDownLoad, checks each file's md5, settles the waiting requests and records the bundle in
 * the local list. DownLoadFile puts requested bundles at the front of that queue, while the
 * background queue _filesNeedDownLoad feeds it one bundle at a time.
 */
#include "resources/update/RemoteResourcesManager.h"

#include <sstream>
#include <stdexcept>

#include "core/Global.h"
#include "core/GameUtils.h"
#include "core/HashUtils.h"
#include "core/SystemUtils.h"
#include "engine/web/WebDriver.h"
#include "resources/AssetBundleLoadUtility.h"
#include "resources/update/BundleFileList.h"
#include "resources/CFileSytem.h"
#include "resources/CPathManager.h"
#include "resources/update/DownloadManager.h"
#include "resources/FileUtils.h"
#include "resources/update/GameUpdateManager.h"
#include "resources/update/GlobalConstants.h"
#include "resources/ResourcesManager.h"

namespace {

// Held as a shared_ptr because InitFileList and DownLoadWork take weak and shared references to
// the manager from within.
std::shared_ptr<RemoteResourcesManager>& Slot() {
  static std::shared_ptr<RemoteResourcesManager> p;
  return p;
}

// A server list that breaks the format; caught per group or entry.
class FileListFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Skips comments and other non-element nodes. Without an element it returns an empty node, which
// pugixml lets callers iterate and query without a check.
pugi::xml_node FirstElement(const pugi::xml_node& parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return {};
}

// The next sibling is read after f returns, so f may edit the node but must not remove it from its
// parent.
template <class F>
void ForEachElement(const pugi::xml_node& parent, F f) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) f(n);
}

// Changes just the bytes A to Z, so the result does not depend on the locale and multi-byte UTF-8
// characters stay intact.
std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// While this function is empty, Work hashes files with HashUtils::MD5.
std::function<std::string(const std::string&)>& FileMd5() {
  static std::function<std::string(const std::string&)> md5;
  return md5;
}

CPathManager& Paths() { return Singleton<CPathManager>::Instance(); }

// Replaces the first {0} only; a format without one comes back unchanged.
std::string StringFormat(const std::string& format, const std::string& arg0) {
  std::string out = format;
  const size_t at = out.find("{0}");
  if (at != std::string::npos) out.replace(at, 3, arg0);
  return out;
}

}  // namespace

RemoteResourcesManager& RemoteResourcesManager::Instance() { return *Shared(); }

std::shared_ptr<RemoteResourcesManager> RemoteResourcesManager::Shared() {
  auto& p = Slot();
  if (!p) p = std::make_shared<RemoteResourcesManager>();
  return p;
}

void RemoteResourcesManager::Register() { ResourcesManager::instance().SetRemoteResourcesManager(Shared()); }

void RemoteResourcesManager::ResetForTests() {
  // The pending list request is cancelled before the slot is emptied, while its id can still be
  // read from the manager.
  if (auto& p = Slot(); p && p->listRequest_) engine::WebDriver::Instance().Cancel(p->listRequest_);
  Slot().reset();
  OnClientStartDownLoad.clear();
  FileMd5() = nullptr;
}

void RemoteResourcesManager::SetFileMd5ForTests(std::function<std::string(const std::string&)> md5) {
  FileMd5() = std::move(md5);
}

// ---- the lists ---------------------------------------------------------------------------

void RemoteResourcesManager::InitFileList(const std::string& downloadServerAddr, const std::string& onLineVersion) {
  // Must come before the server list is read, because ReadFileListAdd compares against the local
  // md5 values.
  LoadLocalFileList();
  _downLoadServerAddr = downloadServerAddr;
  _OnLineFileListVersion = onLineVersion;
  engine::HttpRequest req;
  req.url = _downLoadServerAddr + "assets/" + kFileListAdd;
  req.headers.emplace("Cache-Control", "no-cache");
  req.headers.emplace("Pragma", "no-cache");
  req.limits.totalTimeout = GlobalConstants::GetHttpTimeOut();
  req.limits.connectTimeout = GlobalConstants::GetHttpConnectionTimeOut();
  engine::HttpCallbacks cb;
  // The request may outlive the manager. A weak reference lets the reply be dropped in that case
  // and does not keep the manager alive.
  std::weak_ptr<RemoteResourcesManager> weak = weak_from_this();
  cb.onDone = [weak](engine::HttpResponse& r) {
    auto self = weak.lock();
    if (!self) return;
    self->listRequest_ = 0;
    self->OnFileListReply(r);
  };
  try {
    listRequest_ = engine::WebDriver::Instance().Start(std::move(req), std::move(cb));
  } catch (const std::exception& e) {
    // An address that cannot be requested at all is a failed request.
    GameUtils::LogError("FileListCallBack--------------timeout");
    GameUtils::Log(std::string("Read FileList from local because net ") + e.what());
    // onDone will not run for a request that did not start, so the fallback list is read here and
    // the start handlers still run.
    FinishRead(SavedOrPackageFileList());
  }
}

// Chooses the text of the list by the kind of reply: the body for a 200, the stored list for a
// connection error or another status. Any other result leaves text empty, so no list is read, yet
// FinishRead still runs the handlers.
void RemoteResourcesManager::OnFileListReply(const engine::HttpResponse& r) {
  std::string text;
  if (r.result == engine::WebResult::ConnectionError) {
    GameUtils::LogError("FileListCallBack--------------timeout");
    GameUtils::Log(std::string("Read FileList from local because net ") + engine::WebResultName(r.result));
    text = SavedOrPackageFileList();
  } else if (r.result == engine::WebResult::Success && r.status == 200) {
    text = r.body;
    // Stored before the version is updated, so that the saved version number does not run ahead of
    // the list it belongs to.
    CFileSytem::WriteAStringFile(kFileListAdd, text);
    try {
      GlobalConstants::FileListVersion = Global::ParseInt32(_OnLineFileListVersion);
      GameUpdateManager::SaveGameVersionConfig();
    } catch (const std::exception& e) {
      GameUtils::LogError("file list version '" + _OnLineFileListVersion + "' is not an Int32 (" + e.what() +
                          "); FileListVersion stays " + std::to_string(GlobalConstants::FileListVersion));
    }
    GameUtils::Log("Read FileList from cdn");
  } else if (r.result == engine::WebResult::Success || r.result == engine::WebResult::ProtocolError) {
    text = SavedOrPackageFileList();
    GameUtils::Log("Read FileList from local because net " + std::to_string(r.status));
  }
  FinishRead(text);
}

// The path without a network: same order as InitFileList, with the stored list in place of a
// reply.
void RemoteResourcesManager::ReadLocalFileList(const std::string& downloadServerAddr) {
  LoadLocalFileList();
  _downLoadServerAddr = downloadServerAddr;
  FinishRead(SavedOrPackageFileList());
}

std::string RemoteResourcesManager::SavedOrPackageFileList() const {
  return CFileSytem::ReadAStringFileWithBackup(kFileListAdd, Paths().innerResourcesPath + "/assets");
}

void RemoteResourcesManager::FinishRead(const std::string& text) {
  ReadFileListAdd(text);
  // Work leaves its loop as soon as it sees exit set, so the flag is cleared before the handlers,
  // which may start the download routine.
  exit = false;
  // Iterates over a copy, so a handler may add or remove handlers without upsetting this loop.
  for (const auto& handler : std::vector<std::function<void()>>(OnClientStartDownLoad))
    EventHelper::Instance().Do(handler);
}

// Fills the map of local bundles and keeps the parsed document for later edits by
// UpdateLocalFileList. An empty or missing text leaves both as they were.
void RemoteResourcesManager::LoadLocalFileList() {
  const std::string text = CFileSytem::ReadAStringFile(Paths().localFileList);
  if (text.empty()) return;
  _localFilelist_xml.reset();
  pugi::xml_parse_result parsed = _localFilelist_xml.load_buffer(text.data(), text.size());
  if (!parsed) {
    GameUtils::LogError("local_filelist.xml is not readable: " + std::string(parsed.description()));
    // An unreadable file counts as an empty list; UpdateLocalFileList creates a new root when the
    // next bundle is recorded.
    _localFilelist_xml.reset();
    return;
  }
  bool duplicate = false;
  ForEachElement(FirstElement(_localFilelist_xml), [&](const pugi::xml_node& f) {
    const std::string name = f.attribute("filename").value();
    // The first md5 wins: a name listed with md5 1 and then 2 keeps 1. Names already in the map
    // from an earlier load count as duplicates too, and the flush below then rewrites the file
    // from the map.
    if (_localRemoteABFileToMd5.Contains(name))
      duplicate = true;
    else
      _localRemoteABFileToMd5.Set(name, f.attribute("md5").value());
  });
  if (duplicate) FlushLocalFileList();
}

// Adds one server entry to the lookup maps. Both names are checked before anything is inserted, so
// an entry that throws leaves the maps and the blob untouched and the caller can go on with the
// next one.
void RemoteResourcesManager::RecordEntry(const pugi::xml_node& entry, bool hd, DownLoadBlob* blob) {
  const std::string relativeFile = entry.attribute("relativeFile").value();
  const std::string remoteFile = entry.attribute("remoteFile").value();
  if (_relativeFileToRemoteFile.count(relativeFile))
    throw FileListFormatError("relative file '" + relativeFile + "' is listed twice");
  if (_remoteFileToRelativeFile.count(remoteFile) || _remoteFileToDepABs.count(remoteFile))
    throw FileListFormatError("remote file '" + remoteFile + "' is listed twice");
  std::vector<std::string> deps;
  ForEachElement(entry, [&](const pugi::xml_node& d) { deps.emplace_back(d.attribute("ab").value()); });
  _relativeFileToRemoteFile.emplace(relativeFile, remoteFile);
  _remoteFileToRelativeFile.emplace(remoteFile, relativeFile);
  if (hd) _hdResRemoteFile.insert(remoteFile);
  if (blob) blob->_filelist.insert(blob->_filelist.end(), deps.begin(), deps.end());
  // Comes last because it moves deps away, and the blob above still needs to copy them.
  _remoteFileToDepABs.emplace(remoteFile, std::move(deps));
}

// Reads the sections HD, ADD and fileToMd5 in whatever order they come. A bad entry or group is
// logged and skipped, while text that is not XML leaves the existing data unchanged.
void RemoteResourcesManager::ReadFileListAdd(const std::string& text) {
  if (text.empty()) return;
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    GameUtils::LogError("filelist_add.xml is not readable: " + std::string(parsed.description()));
    return;
  }
  auto skipped = [](const std::exception& e) { GameUtils::LogError("filelist_add.xml: " + std::string(e.what()) + "; skipped"); };
  std::vector<DownLoadBlob> blobs;
  bool changed = false;
  ForEachElement(FirstElement(doc), [&](const pugi::xml_node& section) {
    const std::string name = section.name();
    if (name == "HD") {
      ForEachElement(section, [&](const pugi::xml_node& entry) {
        try {
          // Without a blob the bundles of an HD entry are not queued in the background; they are
          // fetched when DownLoadFile asks for them.
          RecordEntry(entry, true, nullptr);
        } catch (const FileListFormatError& e) {
          skipped(e);
        }
      });
    } else if (name == "ADD") {
      ForEachElement(section, [&](const pugi::xml_node& group) {
        const std::string groupName = group.name();
        if (groupName.size() < 2 || groupName[1] < '0' || groupName[1] > '9') {
          skipped(FileListFormatError("group '" + groupName + "' has no order digit as its second character"));
          return;
        }
        DownLoadBlob blob;
        // The second character gives the order, so a group named "g3" has order 3. A single digit
        // is read, which limits orders to 0 to 9.
        blob.order = groupName[1] - '0';
        ForEachElement(group, [&](const pugi::xml_node& entry) {
          try {
            RecordEntry(entry, false, &blob);
          } catch (const FileListFormatError& e) {
            skipped(e);
          }
        });
        // Keeps blobs sorted and groups of equal order in file order. With orders 1 and 3 present,
        // a new 1 passes the first, stops at the 3 and is inserted between them.
        auto at = blobs.begin();
        while (at != blobs.end() && at->order <= blob.order) ++at;
        blobs.insert(at, std::move(blob));
      });
    } else if (name == "fileToMd5") {
      ForEachElement(section, [&](const pugi::xml_node& f) {
        const std::string file = f.attribute("file").value();
        const std::string md5 = f.attribute("md5").value();
        if (!_remoteABFileToMd5.emplace(file, md5).second) {
          skipped(FileListFormatError("bundle '" + file + "' has a second md5"));
          return;
        }
        // A local bundle whose md5 differs from the server's is out of date. Deleting it also
        // takes it out of the map, so the loop below sees it as missing.
        const std::string* local = _localRemoteABFileToMd5.Find(file);
        if (local && *local != md5) {
          DeleteLocalABFile(file);
          changed = true;
        }
      });
    }
  });
  // Runs after all sections, so the result does not depend on whether fileToMd5 stands before or
  // after ADD. A bundle shared by several entries may be queued more than once; Work skips the
  // repeats.
  for (auto& blob : blobs) {
    for (const auto& ab : blob._filelist)
      if (!_localRemoteABFileToMd5.Contains(ab)) _filesNeedDownLoad.push_back(ab);
    blob.Clear();
  }
  // DeleteLocalABFile changes the map but not the XML, so one rewrite at the end covers all
  // deleted bundles.
  if (changed) FlushLocalFileList();
}

// ---- requests and queries ----------------------------------------------------------------

std::shared_ptr<DownLoadRequest> RemoteResourcesManager::DownLoadFile(const std::string& relativeFile,
                                                                      const std::string& assetName,
                                                                      const std::string& assetType,
                                                                      AssetLoadedEvents msg) {
  // The lookup uses assetName; relativeFile is just stored in the request. An asset that is not in
  // the server list gives nullptr.
  auto remote = _relativeFileToRemoteFile.find(assetName);
  if (remote == _relativeFileToRemoteFile.end()) return nullptr;
  auto deps = _remoteFileToDepABs.find(remote->second);
  if (deps == _remoteFileToDepABs.end()) return nullptr;
  // One open request per remote file: a second caller shares the first one's request, so its
  // bundles are not queued again.
  if (auto open = _downloadRequest.find(remote->second); open != _downloadRequest.end()) return open->second;
  auto req = std::make_shared<DownLoadRequest>();
  req->m_assetName = assetName;
  req->m_relativeFile = relativeFile;
  req->m_assetType = assetType;
  req->m_state = DownloadState::None;
  req->m_msg = msg;
  req->m_remoteFile = remote->second;
  // Expects at least one bundle to be missing, because CompleteRequests finds a request only
  // through its entries in _abFileToRequset.
  for (const auto& ab : deps->second) {
    if (_localRemoteABFileToMd5.Contains(ab)) continue;
    req->m_fileToDownLoad.insert(ab);
    // The front of the queue puts requested bundles ahead of those already waiting. Missing
    // bundles a and b end up as b, a.
    _filesToDownLoad.push_front(ab);
    _abFileToRequset[ab].push_back(req);
  }
  _downloadRequest[remote->second] = req;
  return req;
}

std::shared_ptr<DownLoadRequest> RemoteResourcesManager::DownLoadFile(const std::string& relativeFile,
                                                                      const std::string& ext,
                                                                      const std::string& assetType) {
  const std::string assetName = AssetBundleSystem::AssetBundleLoadUtility::RelativeFileToAssetName(AsciiLower(relativeFile), ext);
  auto remote = AssetNameToRemoteFile(assetName);
  // nullptr means there is nothing to fetch: the asset is either not listed or already complete on
  // disk.
  if (!remote || IsInLocal(*remote)) return nullptr;
  return DownLoadFile(relativeFile, assetName, assetType, AssetLoadedEvents::none);
}

std::optional<std::string> RemoteResourcesManager::AssetNameToRemoteFile(const std::string& assetName) const {
  auto it = _relativeFileToRemoteFile.find(assetName);
  if (it == _relativeFileToRemoteFile.end()) return std::nullopt;
  return it->second;
}

// True when every bundle the remote file depends on is in the local map, which includes a file
// with no dependencies. An unknown file gives false.
bool RemoteResourcesManager::IsInLocal(const std::string& remoteFile) const {
  auto deps = _remoteFileToDepABs.find(remoteFile);
  if (deps == _remoteFileToDepABs.end()) return false;
  for (const auto& ab : deps->second)
    if (!_localRemoteABFileToMd5.Contains(ab)) return false;
  return true;
}

bool RemoteResourcesManager::IsHDResource(const std::string& relativeFile) const {
  auto remote = AssetNameToRemoteFile(relativeFile);
  return remote && _hdResRemoteFile.count(*remote) > 0;
}

// Not the plain opposite of IsHDResource: both are false for an asset that is not listed.
bool RemoteResourcesManager::IsAddResource(const std::string& relativeFile) const {
  auto remote = AssetNameToRemoteFile(relativeFile);
  return remote && _hdResRemoteFile.count(*remote) == 0;
}

// An unlisted asset needs no download, since there would be nothing to request.
bool RemoteResourcesManager::NeedDownLoad(const std::string& relativeAssetName) const {
  auto remote = AssetNameToRemoteFile(relativeAssetName);
  return remote && !IsInLocal(*remote);
}

// Looks the name up as a single bundle, whereas IsInLocal checks the dependencies of a remote
// file.
bool RemoteResourcesManager::SingleRemoteAbFileIsInLocal(const std::string& remoteFile) const {
  return _localRemoteABFileToMd5.Contains(remoteFile);
}

// Joins without a separator, so the server address has to end with a slash, as InitFileList also
// expects.
std::string RemoteResourcesManager::getUrl(const std::string& ab) const { return _downLoadServerAddr + ab; }

std::string RemoteResourcesManager::getSaveFile(const std::string& ab) const {
  return Paths().outerResourcesPath + "/" + ab;
}

// ---- the download routine ----------------------------------------------------------------

engine::Routine RemoteResourcesManager::DownLoadWork() { return Work(shared_from_this()); }

engine::Routine RemoteResourcesManager::Work(std::shared_ptr<RemoteResourcesManager> self) {
  // exit is tested between rounds, so setting it lets the current queue run empty before the
  // routine ends.
  while (!self->exit) {
    int32_t retry = 0;
    while (!self->_filesToDownLoad.empty()) {
      // Copied, since pop_front destroys the element and the name is needed across the wait.
      const std::string ab = self->_filesToDownLoad.front();
      self->_filesToDownLoad.pop_front();
      // The same bundle can be queued by several requests and by the background list; once it is
      // local, further copies are dropped.
      if (self->_localRemoteABFileToMd5.Contains(ab)) continue;
      const std::string saveFile = self->getSaveFile(ab);
      // The name comes from the server list: it is written only under the bundle folder.
      std::optional<std::string> savePath = FileUtils::ContainedPath(Paths().outerResourcesPath, ab);
      bool ok = false;
      std::string md5;
      // A name that leads out of the folder gives no path: nothing is downloaded, ok stays false
      // and the waiting requests fail.
      if (savePath) {
        std::shared_ptr<DownloadTask> task = DownloadManager::Instance().Download(self->getUrl(ab), *savePath);
        engine::WaitUntil finished{[task] {
          return task->state == DownloadState::Succeed || task->state == DownloadState::Fail;
        }};
        co_await std::move(finished);
        if (task->state == DownloadState::Succeed) {
          // Looked up after the wait, because the map can change while the routine is suspended.
          auto listed = self->_remoteABFileToMd5.find(ab);
          if (listed == self->_remoteABFileToMd5.end()) {
            GameUtils::LogError(saveFile + " is not listed in fileToMd5; the download is dropped");
            self->DeleteLocalABFile(ab);
          } else {
            md5 = listed->second;
            std::string actual;
            try {
              actual = FileMd5() ? FileMd5()(*savePath) : HashUtils::MD5(*savePath);
            } catch (const std::exception& e) {
              GameUtils::LogError("MD5 of " + saveFile + " failed: " + e.what());
            }
            // An unreadable file leaves actual empty, which counts as a mismatch even if the
            // listed md5 is empty too.
            ok = !actual.empty() && actual == md5;
            if (!ok) {
              GameUtils::LogWarning(StringFormat("{0} MD5 is not match filelist， do download again", saveFile));
              self->DeleteLocalABFile(ab);
              // Back at the front, the same bundle is taken next, so retry counts for it alone.
              // The waiting requests stay open meanwhile. With a limit of 2 the bundle is
              // downloaded up to three times. A task that ended in Fail does not come here and is
              // not queued again.
              if (retry < maxRetryCnt) {
                self->_filesToDownLoad.push_front(ab);
                ++retry;
                continue;
              }
              GameUtils::LogError(StringFormat("{0} MD5 is not match filelist, over max retry times", saveFile));
            }
          }
        }
      }
      retry = 0;
      self->CompleteRequests(ab, ok);
      if (ok) {
        self->_localRemoteABFileToMd5.Set(ab, md5);
        // Saved after each bundle, so an interrupted session keeps those already finished.
        self->UpdateLocalFileList(ab, md5);
      }
    }
    // Background bundles move over one per frame and only when the queue is empty, so a request
    // made in the meantime waits for at most the bundle in progress.
    if (self->_autoDownload && !self->_filesNeedDownLoad.empty()) {
      self->_filesToDownLoad.push_back(self->_filesNeedDownLoad.front());
      self->_filesNeedDownLoad.pop_front();
    }
    // Gives the frame back; without it an empty queue would spin here forever.
    co_await engine::WaitForEndOfFrame{};
  }
}

// Settles the requests waiting for ab. One that waits for a and b stays open when a arrives and
// succeeds with b. A failed bundle fails its requests at once; it stays in m_fileToDownLoad, so a
// later success of b cannot turn the request into Succeed.
void RemoteResourcesManager::CompleteRequests(const std::string& ab, bool ok) {
  auto waiting = _abFileToRequset.find(ab);
  if (waiting == _abFileToRequset.end()) return;
  // The list is moved out before its map entry is erased, which would otherwise destroy it before
  // the loop.
  std::vector<std::shared_ptr<DownLoadRequest>> requests = std::move(waiting->second);
  _abFileToRequset.erase(waiting);
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    DownLoadRequest& r = **it;
    if (ok) {
      r.m_fileToDownLoad.erase(ab);
      if (!r.m_fileToDownLoad.empty()) continue;
      r.m_state = DownloadState::Succeed;
    } else {
      r.m_state = DownloadState::Fail;
    }
    auto open = _downloadRequest.find(r.m_remoteFile);
    // A failed request can still be waiting for other bundles while a new one is open for the same
    // remote file. The comparison keeps the old one from closing the new one.
    if (open != _downloadRequest.end() && open->second == *it) _downloadRequest.erase(open);
  }
}

// ---- the local list ----------------------------------------------------------------------

void RemoteResourcesManager::UpdateLocalFileList(const std::string& ab, const std::string& md5) {
  pugi::xml_node root = FirstElement(_localFilelist_xml);
  // The document has no root after a first start or an unreadable file.
  if (!root) root = _localFilelist_xml.append_child("FileList");
  pugi::xml_node found;
  ForEachElement(root, [&](const pugi::xml_node& f) {
    if (!found && ab == f.attribute("filename").value()) found = f;
  });
  if (found) {
    pugi::xml_attribute a = found.attribute("md5");
    if (!a) a = found.append_attribute("md5");
    a = md5.c_str();
  } else {
    pugi::xml_node f = root.append_child("file");
    f.append_attribute("filename") = ab.c_str();
    f.append_attribute("md5") = md5.c_str();
  }
  SaveLocalFileList();
}

// Rebuilds the document from the map, which removes duplicate and deleted entries that editing in
// place would leave behind.
void RemoteResourcesManager::FlushLocalFileList() {
  _localFilelist_xml.reset();
  pugi::xml_node root = _localFilelist_xml.append_child("FileList");
  for (const auto& [name, md5] : _localRemoteABFileToMd5) {
    pugi::xml_node f = root.append_child("file");
    f.append_attribute("filename") = name.c_str();
    f.append_attribute("md5") = md5.c_str();
  }
  SaveLocalFileList();
}

void RemoteResourcesManager::SaveLocalFileList() {
  std::ostringstream out;
  _localFilelist_xml.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  std::string why;
  // A failed write is only logged. The document in memory stays complete, so the next save writes
  // these entries again.
  if (!BundleFileList::WriteFileReplacing(Paths().localFileList, out.str(), &why))
    GameUtils::LogError("write local_filelist.xml failed: " + why);
}

void RemoteResourcesManager::DeleteLocalABFile(const std::string& abFile) {
  // The entry goes even if the file cannot be removed, so the bundle counts as missing and can be
  // downloaded again. Saving the list is left to the caller.
  _localRemoteABFileToMd5.Erase({abFile});
  std::optional<std::string> path = FileUtils::ContainedPath(Paths().outerResourcesPath, abFile);
  if (!path) return;
  try {
    std::error_code ec;
    // The test reports errors through ec, but this form of remove throws, which the handler below
    // turns into a log line.
    if (std::filesystem::is_regular_file(*path, ec)) std::filesystem::remove(*path);
  } catch (const std::exception& e) {
    GameUtils::LogError(e.what());
  }
}

// Needed before another server list is read: RecordEntry rejects names it already knows, so the
// entries of a repeated list would be skipped as duplicates. The queues, the open requests and the
// local XML document are not touched.
void RemoteResourcesManager::ClearData() {
  _relativeFileToRemoteFile.clear();
  _remoteFileToRelativeFile.clear();
  _remoteFileToDepABs.clear();
  _remoteABFileToMd5.clear();
  _localRemoteABFileToMd5.Clear();
  _hdResRemoteFile.clear();
}
