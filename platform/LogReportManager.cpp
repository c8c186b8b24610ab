/*
 * Turns logged exceptions into entries of a size-limited local file. Awake subscribes HandleLog to
 * the engine log and sets the file path; HandleLog hashes the stack trace, skips hashes already
 * seen, builds an ordered JSON object and picks the write by the file's size beforehand. OnDestroy
 * must end the subscription because its handler captures this. The upload methods work on the same
 * path and can delete the file.
 */
#include "platform/LogReportManager.h"

#include <chrono>
#include <ctime>
#include <span>

#include "core/DotNetFormat.h"
#include "core/GameUtils.h"
#include "core/HashUtils.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Screen.h"
#include "platform/PlatformManager.h"
#include "resources/FileUtils.h"
#include "resources/update/CheckVersionManager.h"

namespace {

LogReportManager*& Slot() {
  static LogReportManager* instance = nullptr;
  return instance;
}

std::vector<std::string> SplitDroppingEmpty(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  size_t start = 0;
  // Adjacent separators give at == start and add no piece, so "a\n\nb" splits into "a" and "b".
  // The last piece sets at to the text's size, which moves start past the end and stops the loop.
  // The separator must not be empty, or start would never advance.
  while (start <= text.size()) {
    size_t at = text.find(sep, start);
    if (at == std::string::npos) at = text.size();
    if (at > start) out.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
  return out;
}

std::string LocalNowText() {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  return DotNetFormat::FormatDate(GameUtils::GetLocalTime(static_cast<int32_t>(now)), "MM/dd/yyyy HH:mm:ss");
}

std::string Md5Of(const std::string& text) {
  return HashUtils::MD5(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

LogReportManager* LogReportManager::Instance() { return Slot(); }

void LogReportManager::Awake() {
  Slot() = this;
  logHandler_ = engine::Debug::AddLogMessageReceived(
      [this](const std::string& condition, const std::string& stackTrace, engine::LogType type) {
        HandleLog(condition, stackTrace, type);
      });
  exceptionPath = engine::Application::persistentDataPath() + "/" + kFileName;
}

void LogReportManager::OnDestroy() {
  if (logHandler_ >= 0) engine::Debug::RemoveLogMessageReceived(logHandler_);
  logHandler_ = -1;
  if (Slot() == this) Slot() = nullptr;
}

void LogReportManager::HandleLog(const std::string& condition, const std::string& stackTrace, engine::LogType type) {
  if (type != engine::LogType::Exception) return;
  // The stack trace alone is hashed, so two exceptions with different messages but the same stack
  // count as one. The hash is stored before the size check, so an entry dropped for size is not
  // tried again in this run.
  const std::string md5 = Md5Of(stackTrace);
  for (const auto& h : exceptionHashList)
    if (h == md5) return;
  exceptionHashList.push_back(md5);

  logJsonDict = nlohmann::ordered_json::object();
  // str("") empties the text and clear() resets the stream's state flags; the builder is reused,
  // so it needs both.
  logBuilder.str("");
  logBuilder.clear();
  const auto lines = SplitDroppingEmpty(stackTrace, "\n");
  const size_t kept = std::min<size_t>(lines.size(), kMaxLines);
  for (size_t i = 0; i < kept; ++i) logBuilder << lines[i] << '\n';
  const std::string keptText = logBuilder.str();

  if (PlatformManager::platfrom) logJsonDict["userId"] = PlatformManager::AccountUserId();
  logJsonDict["gameVersion"] = CheckVersionManager::Instance().version.value_or("");
  logJsonDict["condition"] = condition;
  logJsonDict["stackTrace"] = keptText;
  logJsonDict["deviceModel"] = engine::SystemInfo::deviceModel();
  logJsonDict["md5"] = md5;
  logJsonDict["logTime"] = LocalNowText();

  // A stack text of exactly ten " | " pieces carries key/value pairs. They come from the
  // exception text, so a pair never replaces a field already in the entry.
  const auto pieces = SplitDroppingEmpty(keptText, " | ");
  // The pair count follows the kept lines, not the pieces: 6 lines give 3 pairs from pieces 0 to
  // 5. The cap of 5 keeps the highest index at 9, inside the ten pieces.
  if (pieces.size() == 10 && kept >= 2) {
    const size_t pairs = std::min<size_t>(kept / 2, 5);
    for (size_t i = 0; i < pairs; ++i) {
      const std::string& key = pieces[2 * i];
      if (!logJsonDict.contains(key)) logJsonDict[key] = pieces[2 * i + 1];
    }
  }

  // Invalid UTF-8 in the exception text is replaced rather than failing the entry.
  const std::string entry = logJsonDict.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "<br>\r\n";
  const int64_t size = FileUtils::GetFileSize(exceptionPath);
  // The larger limit is tested first because a size above it also passes the smaller one. A file
  // of 102400 bytes still takes an entry and one of 204800 does not.
  if (size > kReplaceLimit) {
    FileUtils::DeleteFile(exceptionPath);
    FileUtils::WriteStringFile(exceptionPath, entry);
  } else if (size > kAppendLimit) {
    return;
  } else {
    FileUtils::WriteStringFile(exceptionPath, entry);
  }
}

void LogReportManager::UploadExceptionLog() {
  if (FileUtils::GetFileSize(exceptionPath) > kReplaceLimit) FileUtils::DeleteFile(exceptionPath);
}

void LogReportManager::UpLoadComplete(const std::optional<std::string>& reply) {
  if (reply) {
    // With exceptions off, malformed text yields a discarded value that is not an object and ends
    // in the error below. The boolean test comes before get<bool>(), which would throw on a
    // "result" of 1 or "true".
    const auto j = nlohmann::json::parse(*reply, nullptr, false);
    if (j.is_object() && !j.empty() && j.contains("result") && j["result"].is_boolean() && j["result"].get<bool>()) {
      FileUtils::DeleteFile(exceptionPath);
      return;
    }
  }
  GameUtils::LogError("日志提交失败，提交地址 ======" + uploadUrl);
}
