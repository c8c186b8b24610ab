#pragma once
// The process-wide message bus: integer command ids to listeners, dispatched synchronously
// on the main thread in registration order, then always forwarded to the Lua function
// "SceneManager.TransmitGlobalMessage" (the forward's arguments are only built while the
// script host is open: a closed host would drop the call anyway). The bus holds its listeners strongly (shared
// ownership), so a listener's memory is never touched after it is gone; a listener that is
// also an engine object and has been destroyed raises the destroyed-object error when a
// command reaches it.
#include <cstdint>
#include <memory>
#include <unordered_set>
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
  static Message& Instance() {
    static Message bus;
    return bus;
  }

  // Registers msg for cmd; a listener already registered for cmd is not added again.
  void Add(int32_t cmd, const std::shared_ptr<IMessage>& msg);
  // Empties the first slot of cmd that holds msg; the next dispatch drops the slot.
  void Remove(int32_t cmd, const IMessage* msg);
  void Remove(int32_t cmd, const std::shared_ptr<IMessage>& msg) { Remove(cmd, msg.get()); }
  // Dispatches at once (ExecMsg).
  void Send(int32_t cmd, const Args& data) { ExecMsg(cmd, data); }
  void ExecMsg(int32_t cmd, const Args& data);
  // Removes every registration of every command.
  void Clear();

  // Introspection for tests and tools: slots of cmd including empty ones (-1 without an
  // entry for cmd).
  int SlotCount(int32_t cmd) const;
  bool HasEntry(int32_t cmd) const { return msgDic.find(cmd) != nullptr; }

  void ResetForTests() { Clear(); }

 private:
  struct Slot {
    std::shared_ptr<IMessage> listener;  // null once removed
    engine::Object* object = nullptr;    // the listener as an engine object, when it is one
  };
  // The slots in registration order, and beside them the set of listeners that hold a slot,
  // so that Add finds a duplicate without walking the slots.
  struct List {
    std::vector<Slot> slots;
    std::unordered_set<const IMessage*> live;
  };
  // Command id -> list: open addressing over a power-of-two array with linear probing, so a
  // send finds its list with a multiply and a shift rather than a division.
  class CommandTable {
   public:
    std::shared_ptr<List>* find(int32_t cmd) {
      return const_cast<std::shared_ptr<List>*>(static_cast<const CommandTable*>(this)->find(cmd));
    }
    const std::shared_ptr<List>* find(int32_t cmd) const {
      if (used_ == 0) return nullptr;
      for (size_t i = home(cmd);; i = (i + 1) & mask_) {
        const Entry& e = entries_[i];
        if (!e.list) return nullptr;
        if (e.cmd == cmd) return &e.list;
      }
    }
    // The list of cmd, or null; remembers the last command found, since a command is often
    // sent many times in a row (lists keep their address while they are in the table).
    List* findList(int32_t cmd) {
      if (lastList_ && lastCmd_ == cmd) return lastList_;
      const std::shared_ptr<List>* found = find(cmd);
      if (!found) return nullptr;
      lastCmd_ = cmd;
      lastList_ = found->get();
      return lastList_;
    }
    // Adds cmd with `list` (cmd must be absent).
    void insert(int32_t cmd, std::shared_ptr<List> list);
    // Removes cmd's entry, moving its list to the caller.
    std::shared_ptr<List> erase(int32_t cmd);
    // Empties the table, moving every list to the caller.
    std::vector<std::shared_ptr<List>> takeAll();
    size_t size() const { return used_; }

   private:
    struct Entry {
      int32_t cmd = 0;
      std::shared_ptr<List> list;  // null marks a free entry
    };
    size_t home(int32_t cmd) const {
      return static_cast<size_t>((static_cast<uint32_t>(cmd) * 0x9E3779B1u) >> shift_);
    }
    void grow();
    std::vector<Entry> entries_;
    size_t mask_ = 0;
    int32_t lastCmd_ = 0;
    List* lastList_ = nullptr;  // the list of lastCmd_ while it is in the table
    size_t used_ = 0;
    unsigned shift_ = 32;
  };
  // A dispatch keeps walking its list even when a nested dispatch or Clear drops the
  // command's entry: dropped lists are parked in deadLists_ until the dispatch ends.
  CommandTable msgDic;
  // The rest of a dispatch from slot i of the n slots it walks, dropping empty slots (and the
  // entry once no slot is left).
  void Walk(int32_t cmd, List* list, size_t i, size_t n, const Args& data);
  void ReleaseParked();
  void ForwardToScript(int32_t cmd, const Args& data);
  // While a dispatch runs, removed listeners are parked here instead of being released, so
  // a listener that removes itself (or another) never loses its memory mid-call.
  int dispatching_ = 0;
  std::vector<std::shared_ptr<IMessage>> graveyard_;
  // Lists dropped from msgDic while a dispatch runs, released with the graveyard.
  std::vector<std::shared_ptr<List>> deadLists_;
  bool parked_ = false;  // graveyard_ or deadLists_ holds something
};
