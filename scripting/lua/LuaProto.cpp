/*
 * Carries packets between Lua and the game connection and times the requests it is told to watch.
 * Send takes its body from the shared static data and stamps the time records; the reply comes
 * back through the receiver to Handler, which lends the body to Lua and then settles those
 * records. The Lua handler is looked up once, on first use, so ResetLuaHandlerFun has to be called
 * after the Lua state is replaced.
 */
#include "scripting/lua/LuaProto.h"

#include "core/DatabaseManager.h"
#include "core/GameUtils.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/Services.h"
#include "engine/object/Component.h"
#include "engine/runtime/Coroutine.h"
#include "net/Client.h"
#include "scripting/lua/LuaManager.h"

namespace {

// Holds no state of its own, so the single instance from Receiver can serve every registration.
class LuaProtoReceiver final : public ILuaPacketReceiver {
 public:
  void Handler(uint16_t seq, uint16_t id, const Bytes& body) override { LuaProto::Handler(seq, id, body); }
};

// One check per watched send.
engine::Routine SlowRequestCheck() {
  co_await engine::WaitForSecondsRealtime{LuaProto::logTime};
  LuaProto::RecordMask.clear();
  const double now = DatabaseManager::SysTimeMS();
  // Only the first late request in id order raises the mask. If 5 and 9 are both late, 5 goes into
  // RecordMask and only its reply lowers the mask early. The break has to follow the clear, which
  // invalidates the loop's iterator.
  for (const auto& [id, sent] : LuaProto::RecordSend) {
    if (now - sent >= LuaProto::logTime) {
      LuaProto::RecordMask[id] = sent;
      if (LuaProto::openRecord) LuaProto::ShowMask(0.2f);
      LuaProto::RecordSend.clear();
      break;
    }
  }
  // This wait and clean-up happen whether or not a late request was found, which bounds how long a
  // mask can stay.
  co_await engine::WaitForSecondsRealtime{LuaProto::maxcheckedTime};
  LuaProto::ClearRecordSend();
}

}  // namespace

// The flag is set even if no state is open yet; the handler then stays empty until
// ResetLuaHandlerFun is called.
void LuaProto::EnsureInit() {
  if (initialised_) return;
  initialised_ = true;
  ResetLuaHandlerFun();
}

void LuaProto::ResetLuaHandlerFun() {
  initialised_ = true;
  // Allows the closed-state warning to be logged once more for the newly looked-up handler.
  closedLogged_ = false;
  handlerFunc.Dispose();
  engine::lua::LuaState* s = LuaManager::Instance().Lua();
  if (!s || !s->isOpen()) return;
  handlerFunc = s->getFunction("LuaReceiver.Handler", false);
}

uint16_t LuaProto::Send(uint16_t id, bool isWait, int32_t messageStepMax, int32_t maxParserCount) {
  EnsureInit();
  Client& client = Client::Instance();
  client.messageStepMax = messageStepMax;
  client.maxParserCount = maxParserCount;
  AddRecordSend(id);
  AddGmLogTime(id);
  // A send from inside a handler without a body of its own takes the received one.
  auto body = std::make_shared<const Bytes>(data ? std::move(*data) : received_ ? *received_ : Bytes{});
  // Each body is used once: a second Send inside the same handler sends an empty body unless Lua
  // sets data again.
  data.reset();
  received_ = nullptr;
  auto packet = std::make_shared<Packet>(id, body);
  client.Send(packet, isWait, false);
  return packet->seq;
}

void LuaProto::Handler(uint16_t seq, uint16_t id, const Bytes& body) {
  EnsureInit();
  // The caller keeps the body alive for the whole call, so it is lent rather than copied.
  data.reset();
  received_ = &body;
  // Clearing in a destructor also covers a throwing Lua handler, so received_ cannot outlive the
  // caller's body.
  struct Clear {
    ~Clear() {
      LuaProto::data.reset();
      LuaProto::received_ = nullptr;
    }
  } clear;
  // A null ref means no handler was found, which is passed over silently; a ref that is no longer
  // valid belongs to a closed state and is warned about once.
  if (handlerFunc.ref()) {
    if (handlerFunc.valid()) {
      handlerFunc.invoke<void>(static_cast<int>(id), static_cast<int>(seq));
    } else if (!closedLogged_) {
      closedLogged_ = true;
      GameUtils::LogWarning("LuaProto: LuaReceiver.Handler belongs to a closed Lua state; packets reach no Lua until ResetLuaHandlerFun");
    }
  }
  SendGMLog(id);
  RemoveRecordSend(id);
}

void LuaProto::AddFilterProto(uint16_t id) { filterProto.emplace(id, id); }
void LuaProto::RemoveFilterProto(uint16_t id) { filterProto.erase(id); }

// Sending the same id again overwrites its time. Without a routine host the time is kept, but no
// check is started.
void LuaProto::AddRecordSend(uint16_t id) {
  if (!openRecord || filterProto.count(id)) return;
  RecordSend[id] = DatabaseManager::SysTimeMS();
  auto host = Services::Root().RoutineHost();
  if (host) host->StartCoroutine(SlowRequestCheck());
}

void LuaProto::RemoveRecordSend(uint16_t id) {
  if (RecordSend.empty() && RecordMask.empty()) return;  // every reply passes here
  RecordSend.erase(id);
  // erase returns 1 only for the id that raised the mask, so replies to other ids leave it up.
  if (RecordMask.erase(id) && openRecord) HideMask();
}

void LuaProto::ClearRecordSend() {
  RecordSend.clear();
  RecordMask.clear();
  if (openRecord) HideMask();
}

void LuaProto::AddGmLogProto(uint16_t id) { RecordGmLog[id] = DatabaseManager::GetUtcTimeStamp(); }

// Restamps only ids enrolled through AddGmLogProto; others are ignored.
void LuaProto::AddGmLogTime(uint16_t id) {
  auto it = RecordGmLog.find(id);
  if (it != RecordGmLog.end()) it->second = DatabaseManager::GetUtcTimeStamp();
}

// Each enrolment is reported once, as the entry is erased. A stamp of 1000 and a reply at 1250
// report 0.25 seconds.
void LuaProto::SendGMLog(uint16_t id) {
  if (RecordGmLog.empty()) return;
  auto it = RecordGmLog.find(id);
  if (it == RecordGmLog.end()) return;
  const double seconds = (DatabaseManager::GetUtcTimeStamp() - it->second) / 1000.0;
  RecordGmLog.erase(it);
  Services::Root().SendGMLogTime(id, static_cast<float>(seconds));
}

void LuaProto::ShowMask(float delay) { Message::Instance().Send(MsgCMD::NetMaskTag, Args{Value(true), Value(delay)}); }
void LuaProto::HideMask() { Message::Instance().Send(MsgCMD::NetMaskTag, Args{Value(false)}); }

std::shared_ptr<ILuaPacketReceiver> LuaProto::Receiver() {
  static std::shared_ptr<ILuaPacketReceiver> r = std::make_shared<LuaProtoReceiver>();
  return r;
}

// The three times repeat the defaults in the header and must change with them.
void LuaProto::ResetForTests() {
  data.reset();
  received_ = nullptr;
  checkedTime = 0.05f;
  maxcheckedTime = 5.0f;
  logTime = 0.1f;
  openRecord = false;
  RecordSend.clear();
  RecordMask.clear();
  RecordGmLog.clear();
  filterProto.clear();
  handlerFunc.Dispose();
  initialised_ = false;
  closedLogged_ = false;
}
