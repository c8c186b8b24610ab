/*
 * Turns a DownloadTask into one web request, writes the body to disk as it arrives and moves it
 * into place at the end. Load starts the request, the fragment callback hands the bytes to
 * SaveToFile, and the final callback checks the result and renames. Failures meet in LoadComplete,
 * which either parks the task in Retry for the next OnUpdate or ends it. downLoadCallBackTimes
 * links the callbacks: it tells whether this attempt has started its temporary file.
 */
#include "resources/update/NewDownloader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/GameUtils.h"
#include "core/Services.h"
#include "engine/value/ScriptError.h"
#include "resources/update/DownloadManager.h"

namespace fs = std::filesystem;

namespace {
constexpr int32_t kGMRetry = 101024;
constexpr int32_t kGMFail = 101025;
}  // namespace

NewDownloader::~NewDownloader() {
  // A destroyed downloader must not be called back, and leaves no temporary file behind.
  if (platformRequest != 0) engine::WebDriver::Instance().Cancel(platformRequest);
  platformRequest = 0;
  // After a finished task Close has already removed the file, so only a busy downloader still has
  // one.
  if (isLoad) DeleteTemp();
}

std::string NewDownloader::FileName() const { return fs::path(fileSavePath).filename().string(); }

void NewDownloader::SetConstant() {
  // Load comes here for each task and each retry; without the flag every call would take one more
  // retry away.
  if (isSetConstants) return;
  isSetConstants = true;
  --retryCount;
}

void NewDownloader::Load(const std::shared_ptr<DownloadTask>& t) {
  SetConstant();
  // OnUpdate passes the member task itself, so t may be an alias that turns null when LoadComplete
  // resets task. Nothing may read t after the request has started.
  task = t;
  url = t->url;
  fileSavePath = t->savePath;
  t->state = DownloadState::Downloading;
  // Busy before the request starts: a request that fails at once ends the task from inside.
  isLoad = true;
  progress = 0;
  downloadedSize = 0;
  DownLoadRequest(url);
}

void NewDownloader::DownLoadRequest(const std::string& requestUrl) {
  engine::HttpRequest rq;
  rq.url = requestUrl;
  rq.headers.emplace("Connection", "Keep-Alive: timeout = 55");
  rq.fragmentSize = static_cast<size_t>(streamFragmentSize > 0 ? streamFragmentSize : 1048576);
  rq.limits.connectTimeout = timeoutValue;
  rq.limits.totalTimeout = 0;  // a streamed bundle may take as long as it takes while bytes move
  rq.limits.stallTimeout = stallTimeout;
  // A body longer than the listed size fails at once (at the headers when its Content-Length
  // says so), so the temporary file never grows past it.
  // Without a listed size the body is still bounded.
  rq.limits.maxReplyBytes = task && task->expectedSize > 0 ? task->expectedSize : unsizedLimit;

  engine::HttpCallbacks cb;
  // The callbacks hold a bare this, which is why the destructor and Close cancel the request by
  // its id.
  cb.onProgress = [this](int64_t received, int64_t expected, int64_t, int64_t) { OnProgress(received, expected); };
  cb.onData = [this](std::string_view fragment, long status) { DownLoadCallBack(fragment, status); };
  cb.onDone = [this](engine::HttpResponse& response) { DownLoadCallBack(response); };
  try {
    platformRequest = engine::WebDriver::Instance().Start(std::move(rq), std::move(cb));
  } catch (const std::exception& e) {
    GameUtils::LogError(std::string("downloadRequest error ") + e.what());
    platformRequest = 0;
    // No request is running, so no onDone will end the attempt; it has to end here.
    LoadComplete(DownloadState::Fail);
    return;
  }
  GameUtils::Log("downloadRequest========begin==" + FileName());
}

void NewDownloader::OnProgress(int64_t downloaded, int64_t length) {
  downloadedSize = downloaded;
  progress = length > 0 ? static_cast<float>(downloaded) / static_cast<float>(length) : 0.0f;
}

void NewDownloader::DownLoadCallBack(std::string_view fragment, long status) {
  // The body of an error reply never reaches the file; the end of the request fails the attempt.
  if (status != 200) return;
  ++downLoadCallBackTimes;
  GameUtils::Log("downloadtime==========" + std::to_string(downLoadCallBackTimes) + "======" + FileName());
  // The result can be ignored: on an error SaveToFile has already gone through LoadComplete, whose
  // Close cancels this request.
  SaveToFile({fragment}, downLoadCallBackTimes == 1 ? SaveMode::CreateOrTruncate : SaveMode::Append);
}

void NewDownloader::DownLoadCallBack(const engine::HttpResponse& response) {
  // Cleared first, so that the Close inside LoadComplete does not cancel a request that has ended.
  platformRequest = 0;  // finished
  switch (response.result) {
    case engine::WebResult::Aborted:
    case engine::WebResult::InProgress:
      // An aborted request is not a failure: it uses up no retry and leaves the task's state
      // alone.
      return;
    case engine::WebResult::ConnectionError:
    case engine::WebResult::DataProcessingError:
      GameUtils::Log(std::string("DownLoadCallBack----------originalRequest.State----") +
                     engine::WebResultName(response.result));
      LoadComplete(DownloadState::Fail);
      return;
    case engine::WebResult::Success:
    case engine::WebResult::ProtocolError:
      break;
  }
  if (response.result != engine::WebResult::Success || response.status != 200) {
    GameUtils::Log("DownLoadCallBack------!200----response.StatusCode----" + std::to_string(response.status));
    LoadComplete(DownloadState::Fail);
    return;
  }
  // The end counts as one more step, so the value is 1 here just when no fragment was written. A
  // body of three fragments arrives with 3 and goes on with 4.
  ++downLoadCallBackTimes;
  GameUtils::Log("downloadtime==========" + std::to_string(downLoadCallBackTimes) + "======" + FileName());
  // An empty body still gives an (empty) file; every other body was written by its fragments.
  if (downLoadCallBackTimes == 1 && !SaveToFile({}, SaveMode::CreateOrTruncate)) return;
  GameUtils::Log("download finished=====" + FileName());
  std::error_code ec;
  fs::rename(TempPath(), fileSavePath, ec);
  if (ec) {
    GameUtils::LogError("savetofile " + fileSavePath + " error " + ec.message());
    LoadComplete(DownloadState::Fail);
    return;
  }
  LoadComplete(DownloadState::Succeed);
}

bool NewDownloader::SaveToFile(const std::vector<std::string_view>& fragments, SaveMode mode) {
  std::string error;
  std::string temp = TempPath();
  std::error_code ec;
  fs::path folder = fs::path(fileSavePath).parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
  if (ec) {
    error = ec.message();
  } else if (std::FILE* f = std::fopen(temp.c_str(), mode == SaveMode::Append ? "ab" : "wb")) {
    for (std::string_view part : fragments) {
      if (!part.empty() && std::fwrite(part.data(), 1, part.size(), f) != part.size()) {
        error = std::strerror(errno);
        break;
      }
    }
    // fwrite may only fill a buffer, so a full disk can first show at fclose. An earlier write
    // error is kept as the cause.
    if (std::fclose(f) != 0 && error.empty()) error = std::strerror(errno);
  } else {
    error = std::strerror(errno);
  }
  if (error.empty()) return true;
  GameUtils::LogError("savetofile " + fileSavePath + " error " + error);
  LoadComplete(DownloadState::Fail);
  return false;
}

void NewDownloader::LoadComplete(DownloadState state) {
  if (state == DownloadState::Succeed || state == DownloadState::Fail) downLoadCallBackTimes = 0;
  if (task) {
    // With retryCount at 1, the first failure finds downloadFailCount 0, and 0 < 1 asks for a
    // retry. The second finds 1, and 1 < 1 is false, so the task ends in Fail.
    if (state == DownloadState::Fail && task->downloadFailCount < retryCount) {
      Services::Root().SendGMLog(kGMRetry);
      ++task->downloadFailCount;
      task->state = DownloadState::Retry;
      // isLoad stays true and task stays held, so the downloader remains busy until OnUpdate
      // restarts it.
      Close();
      return;
    }
    if (state == DownloadState::Fail) Services::Root().SendGMLog(kGMFail);
    task->state = state;
    task.reset();
  }
  isLoad = false;
  Close();
}

void NewDownloader::OnUpdate() {
  if (task && task->state == DownloadState::Retry) Load(task);
}

float NewDownloader::GetProgress(const std::string& fileName) const {
  // An empty fileName is found in every url and so returns the current progress.
  return url.find(fileName) != std::string::npos ? progress : 0.0f;
}

void NewDownloader::Close() {
  if (platformRequest != 0) engine::WebDriver::Instance().Cancel(platformRequest);
  platformRequest = 0;
  // Back to 0, so that the next attempt's first fragment truncates instead of appending.
  downLoadCallBackTimes = 0;
  DeleteTemp();
}

void NewDownloader::DeleteTemp() {
  // Without a save path TempPath would name a bare ".part" in the working directory.
  if (fileSavePath.empty()) return;
  std::error_code ec;
  fs::remove(TempPath(), ec);
}
