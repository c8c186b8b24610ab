#pragma once
// The packet bridge between the scripts and the game-server connection. Lua puts a body into
// LuaProto.data and calls LuaProto.Send(id, isWait, messageStepMax, maxParserCount), which sets
// the client's dispatch pace, records the request, sends the bytes as a raw packet and
// returns the packet's sequence number. Every received packet reaches Handler after its
// native handler: the body is exposed in LuaProto.data while Lua's LuaReceiver.Handler(id, seq)
// runs.
//
// Around that: the slow-request record (a watched request without a reply after logTime
// raises the input mask, bus 1203, until the reply or maxcheckedTime), the reply times of GM
// step logs, and the ids exempt from the record.
//
// handlerFunc belongs to the state it was looked up in; once that state is closed or replaced
// received packets reach no Lua (logged once) until ResetLuaHandlerFun. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "engine/lua/LuaRef.h"
#include "net/NetServices.h"
#include "net/Packet.h"

class LuaProto {
 public:
  // The body being sent, or set from Lua; nullopt between uses. While Handler runs, the
  // received body is lent instead of copied (Body() gives whichever is current); setting
  // data ends the loan.
  static inline std::optional<Bytes> data;
  // The body LuaProto.data shows: data when set, else the body of the packet being handled;
  // null when neither.
  static const Bytes* Body() { return data ? &*data : received_; }
  static bool Empty() {
    const Bytes* b = Body();
    return !b || b->empty();
  }
  // Sets data from Lua (nullopt clears it); ends the loan of a received body.
  static void SetData(std::optional<Bytes> body) {
    data = std::move(body);
    received_ = nullptr;
  }
  static std::map<uint16_t, uint16_t>& FilterProto() { return filterProto; }

  static inline float checkedTime = 0.05f;
  static inline float maxcheckedTime = 5.0f;
  static inline float logTime = 0.1f;
  static inline bool openRecord = false;

  static inline std::map<uint16_t, double> RecordSend;   // server clock, seconds
  static inline std::map<uint16_t, double> RecordMask;
  static inline std::map<uint16_t, double> RecordGmLog;  // UTC milliseconds
  static inline std::map<uint16_t, uint16_t> filterProto;
  static inline engine::lua::LuaFunction handlerFunc;

  static uint16_t Send(uint16_t id, bool isWait, int32_t messageStepMax, int32_t maxParserCount);
  static void Handler(uint16_t seq, uint16_t id, const Bytes& body);
  // Takes the current Lua state again and looks up LuaReceiver.Handler in it.
  static void ResetLuaHandlerFun();

  static void AddFilterProto(uint16_t id);
  static void RemoveFilterProto(uint16_t id);
  static void ClearFilterProto() { filterProto.clear(); }
  static void AddRecordSend(uint16_t id);
  static void RemoveRecordSend(uint16_t id);
  static void ClearRecordSend();
  static void AddGmLogProto(uint16_t id);
  static void AddGmLogTime(uint16_t id);
  static void SendGMLog(uint16_t id);

  // The bus payloads of the input mask (1203 NetMaskTag): [true, delay] shows it after the
  // delay, [false] hides it.
  static void ShowMask(float delay);
  static void HideMask();

  // The receiver the client's dispatch calls (NetServices::SetLuaReceiver).
  static std::shared_ptr<ILuaPacketReceiver> Receiver();

  static void ResetForTests();

 private:
  static void EnsureInit();
  static inline bool initialised_ = false;
  static inline bool closedLogged_ = false;
  // The body of the packet being handled, valid only during Handler.
  static inline const Bytes* received_ = nullptr;
};
