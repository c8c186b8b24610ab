#pragma once
// The process-wide message bus: integer command ids to listeners, dispatched synchronously
// on the main thread in registration order, then always forwarded to the Lua function
// "SceneManager.TransmitGlobalMessage". The bus holds its listeners strongly (shared
// ownership), so a listener's memory is never touched after it is gone; a listener that is
// also an engine object and has been destroyed raises the destroyed-object error when a
// command reaches it.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/MsgCMD.h"
#include "engine/value/Value.h"

namespace engine {
class Object;
}

class IMessage {
 public:
  virtual ~IMessage() = default;
  virtual void RecvMsg(int32_t cmd, const Args& data) = 0;
};

class Message {
 public:
  // The one bus of the process.
  static Message& Instance();

  // Registers msg for cmd; a listener already registered for cmd is not added again.
  void Add(int32_t cmd, const std::shared_ptr<IMessage>& msg);
  // Empties the first slot of cmd that holds msg; the next dispatch drops the slot.
  void Remove(int32_t cmd, const IMessage* msg);
  void Remove(int32_t cmd, const std::shared_ptr<IMessage>& msg) { Remove(cmd, msg.get()); }
  // Dispatches at once (ExecMsg).
  void Send(int32_t cmd, const Args& data);
  void ExecMsg(int32_t cmd, const Args& data);
  // Removes every registration of every command.
  void Clear();

  // Introspection for tests and tools: slots of cmd including empty ones (-1 without an
  // entry for cmd).
  int SlotCount(int32_t cmd) const;
  bool HasEntry(int32_t cmd) const { return msgDic.count(cmd) != 0; }

  void ResetForTests() { Clear(); }

 private:
  struct Slot {
    std::shared_ptr<IMessage> listener;  // null once removed
    engine::Object* object = nullptr;    // the listener as an engine object, when it is one
  };
  using List = std::vector<Slot>;
  // Lists are shared so that a dispatch keeps walking its list even when a nested dispatch
  // drops the command's entry.
  std::unordered_map<int32_t, std::shared_ptr<List>> msgDic;
  // While a dispatch runs, removed listeners are parked here instead of being released, so
  // a listener that removes itself (or another) never loses its memory mid-call.
  int dispatching_ = 0;
  std::vector<std::shared_ptr<IMessage>> graveyard_;
};
