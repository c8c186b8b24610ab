#pragma once
// The request slot for translations built by the scripts: one GET at a time with a time-out
// in real seconds; every request is reported once to the Lua function
// "TranslateManager.JsonReturn"(reply text or "", channel, msgId).
//
// A request that replaces a busy slot first reports the replaced one as failed, so that
// every request is answered once. Each request routine keeps its own request and the slot's
// generation number at its start: a routine whose request was replaced, failed or timed out
// only writes its warning and leaves the slot alone.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/runtime/Coroutine.h"

namespace engine {
class Transform;
class WebRequest;
}  // namespace engine

enum class TranState : uint8_t { Success = 0, Fail = 1, Progress = 2 };

class TranslateDatabase : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "TranslateDatabase"; }

  void StartSend(const std::string& url, int32_t channel, int32_t msgId, int32_t outTime);
  void Update() override;
  // Empties the slot without telling Lua.
  void Clear();
  // Stops the request routine.
  void Close();
  void Dispose() {}

  TranState state = TranState::Success;
  std::shared_ptr<engine::WebRequest> www;
  float time = 0;
  std::string contanTest;
  int32_t channel = 0;
  int32_t msgId = 0;
  std::string url;  // empty: idle
  int32_t outTime = 5;

 private:
  static engine::Routine RequestRoutine(TranslateDatabase* self, std::string url, uint64_t generation);
  void HttpRequestFail();
  void EndUrl(const std::string& jsonStr);
  void ClearSlot();
  static void Report(const std::string& json, int32_t channel, int32_t msgId);

  uint64_t generation_ = 0;
  engine::Coroutine routine_;
};

class TranslateManager {
 public:
  static TranslateManager& Instance();
  static void ResetForTests();

  // Creates the object "Translate" under `transform` with the request slot.
  void Init(const std::shared_ptr<engine::Transform>& transform);
  // TranslateDatabase.StartSend (NullReferenceException before Init).
  void Send(const std::string& url, int32_t channel, int32_t msgId, int32_t outTime);

  std::shared_ptr<TranslateDatabase> translateDatabase;
};
