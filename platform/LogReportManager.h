#pragma once
// LogReportManager: watches the engine log on the main thread for exceptions and writes each
// distinct one (by the MD5 of its stack trace, once per run) as a JSON line followed by
// "<br>\r\n" to "ExceptionLogReport.txt" in the persistent data folder. The file takes
// entries up to about 100 KB: above 102400 bytes new entries are dropped, above 1 MiB the
// file is replaced by the new entry. It also handles the reply of an upload of that file.
// Nothing in this client adds the component; it works wherever a scene carries it.
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/object/Component.h"
#include "engine/runtime/Log.h"

class LogReportManager : public engine::MonoBehaviour {
 public:
  static constexpr const char* kFileName = "ExceptionLogReport.txt";
  static constexpr int32_t kMaxLines = 20;
  static constexpr int64_t kAppendLimit = 102400;
  static constexpr int64_t kReplaceLimit = 1048576;

  // The component last created (null after it is destroyed).
  static LogReportManager* Instance();

  std::ostringstream logBuilder;
  // The fields of one entry, in order (texts only).
  nlohmann::ordered_json logJsonDict = nlohmann::ordered_json::object();
  std::string exceptionPath;
  std::string uploadUrl;
  std::vector<std::string> exceptionHashList;
  std::string token;

  void Awake() override;
  void OnDestroy() override;

  void HandleLog(const std::string& condition, const std::string& stackTrace, engine::LogType type);
  void SetToken(const std::string& value) { token = value; }
  // Deletes the file when it is larger than 1 MiB (no upload is sent in this client).
  void UploadExceptionLog();
  // A reply whose text is a non-empty JSON object with "result" true deletes the file;
  // anything else keeps it and logs the error with the upload address (never the token).
  void UpLoadComplete(const std::optional<std::string>& reply);

 private:
  int logHandler_ = -1;
};
