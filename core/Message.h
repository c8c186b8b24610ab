#pragma once
// The process-wide message bus: integer command ids to listeners, dispatched synchronously
// on the main thread in registration order, then always forwarded to the Lua function
// "SceneManager.TransmitGlobalMessage" through the script host's ForwardBusMessage, which
// does nothing while the host is closed. The bus holds its listeners strongly (shared
// ownership), so a listener's memory is never touched after it is gone; a listener that is
// also an engine object and has been destroyed raises the destroyed-object error when a
// command reaches it.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/MsgCMD.h"
#include "core/Services.h"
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
  // Inline for the common case, a command with one listener and no script host, whose send
  // is then little more than the listener's call.
  void ExecMsg(int32_t cmd, const Args& data) {
    Depth depth(*this);
    // A list dropped from the table while a dispatch runs is parked until the outermost
    // dispatch ends (see Clear), so the walk may hold it by address.
    if (const CommandTable::Entry* const entry = msgDic.findEntry(cmd)) {
      List* const list = entry->list.get();
      const Slot* const slot = entry->slots;
      const size_t n = list->slots.size();
      if (n == 1 && slot->listener && !slot->object) [[likely]] {
        slot->listener->RecvMsg(cmd, data);
      } else {
        Dispatch(cmd, list, slot, n, data);
      }
    }
    if (Services::HasScriptHost()) Forward(cmd, data);
  }
  // Removes every registration of every command.
  void Clear();

  // Introspection for tests and tools: slots of cmd including empty ones (-1 without an
  // entry for cmd).
  int SlotCount(int32_t cmd) const;
  bool HasEntry(int32_t cmd) const { return msgDic.find(cmd) != nullptr; }

  void ResetForTests() { Clear(); }

 private:
  // A slot names its listener without owning it (the list's owner map does), so a dispatch
  // walks 16-byte slots.
  struct Slot {
    IMessage* listener = nullptr;       // null once removed
    engine::Object* object = nullptr;   // the listener as an engine object, when it is one
  };
  // The slots in registration order, and beside them the listeners that hold a slot, each
  // with its owning reference, so that Add finds a duplicate without walking the slots.
  struct List {
    std::vector<Slot> slots;
    std::unordered_map<const IMessage*, std::shared_ptr<IMessage>> live;
  };
  // Command id -> list: open addressing over a power-of-two array with linear probing, so a
  // send finds its list with a multiply and a shift rather than a division. The table owns
  // its lists; a list keeps its address while it is in the table. Each entry also holds its
  // list's slot array, so that a send reaches its first listener without going through the
  // list (Add keeps it current: only Add grows a slot array).
  class CommandTable {
   public:
    struct Entry {
      int32_t cmd = 0;
      std::unique_ptr<List> list;  // null marks a free entry
      const Slot* slots = nullptr;  // list->slots.data()
    };
    // Never without entries, so that a look-up needs no test for an empty table.
    CommandTable() : entries_(kMinEntries) {}
    // The entry of cmd, or null; valid until the table changes.
    Entry* findEntry(int32_t cmd) {
      for (size_t i = home(cmd);; i = (i + 1) & mask_) {
        Entry& e = entries_[i];
        if (!e.list) return nullptr;
        if (e.cmd == cmd) return &e;
      }
    }
    List* find(int32_t cmd) const {
      const Entry* e = const_cast<CommandTable*>(this)->findEntry(cmd);
      return e ? e->list.get() : nullptr;
    }
    // Adds cmd with `list` (cmd must be absent) and returns its entry.
    Entry* insert(int32_t cmd, std::unique_ptr<List> list);
    // Removes cmd's entry, moving its list to the caller.
    std::unique_ptr<List> erase(int32_t cmd);
    // Empties the table, moving every list to the caller.
    std::vector<std::unique_ptr<List>> takeAll();
    size_t size() const { return used_; }

   private:
    static constexpr size_t kMinEntries = 16;
    size_t home(int32_t cmd) const {
      return static_cast<size_t>((static_cast<uint32_t>(cmd) * 0x9E3779B1u) >> shift_);
    }
    void grow();
    std::vector<Entry> entries_;
    size_t mask_ = kMinEntries - 1;
    size_t used_ = 0;
    unsigned shift_ = 28;  // 32 - log2(entries_.size())
  };
  // A dispatch keeps walking its list even when a nested dispatch or Clear drops the
  // command's entry: dropped lists are parked in deadLists_ until the dispatch ends.
  CommandTable msgDic;
  // The rest of a dispatch from slot i of the n slots it walks, dropping empty slots (and the
  // entry once no slot is left).
  void Walk(int32_t cmd, List* list, size_t i, size_t n, const Args& data);
  // A dispatch to the n slots of list from the first, `slot`.
  void Dispatch(int32_t cmd, List* list, const Slot* slot, size_t n, const Args& data);
  // The script host's share of a send, while one is registered.
  void Forward(int32_t cmd, const Args& data);
  // Counts the dispatches under way; the outermost releases what they parked.
  struct Depth {
    Message& m;
    explicit Depth(Message& mm) : m(mm) { ++m.dispatching_; }
    ~Depth() {
      if (--m.dispatching_ == 0 && m.parked_) m.ReleaseParked();
    }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  };
  void ReleaseParked();
  // While a dispatch runs, removed listeners are parked here instead of being released, so
  // a listener that removes itself (or another) never loses its memory mid-call.
  int dispatching_ = 0;
  std::vector<std::shared_ptr<IMessage>> graveyard_;
  // Lists dropped from msgDic while a dispatch runs, released with the graveyard.
  std::vector<std::unique_ptr<List>> deadLists_;
  bool parked_ = false;  // graveyard_ or deadLists_ holds something
};
