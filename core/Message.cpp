#include "core/Message.h"

#include <bit>
#include <cstddef>

#include "core/Services.h"
#include "engine/object/Object.h"

void Message::CommandTable::insert(int32_t cmd, std::shared_ptr<List> list) {
  if ((used_ + 1) * 2 > entries_.size()) grow();
  const size_t mask = entries_.size() - 1;
  size_t i = home(cmd);
  while (entries_[i].list) i = (i + 1) & mask;
  entries_[i].cmd = cmd;
  entries_[i].list = std::move(list);
  ++used_;
}

std::shared_ptr<Message::List> Message::CommandTable::erase(int32_t cmd) {
  std::shared_ptr<List>* found = find(cmd);
  if (!found) return nullptr;
  std::shared_ptr<List> out = std::move(*found);
  if (lastList_ == out.get()) lastList_ = nullptr;
  const size_t mask = entries_.size() - 1;
  size_t hole = static_cast<size_t>(reinterpret_cast<Entry*>(reinterpret_cast<char*>(found) - offsetof(Entry, list)) -
                                    entries_.data());
  // Backward shift: later entries of the probe run move into the hole when their home allows.
  for (size_t i = (hole + 1) & mask; entries_[i].list; i = (i + 1) & mask) {
    const size_t h = home(entries_[i].cmd);
    const bool movable = hole <= i ? (h <= hole || h > i) : (h <= hole && h > i);
    if (movable) {
      entries_[hole] = std::move(entries_[i]);
      hole = i;
    }
  }
  entries_[hole].list.reset();
  --used_;
  return out;
}

std::vector<std::shared_ptr<Message::List>> Message::CommandTable::takeAll() {
  std::vector<std::shared_ptr<List>> out;
  out.reserve(used_);
  std::vector<Entry> old;
  old.swap(entries_);
  used_ = 0;
  mask_ = 0;
  lastList_ = nullptr;
  shift_ = 32;
  for (auto& e : old)
    if (e.list) out.push_back(std::move(e.list));
  return out;
}

void Message::CommandTable::grow() {
  const size_t want = entries_.empty() ? 16 : entries_.size() * 2;
  std::vector<Entry> old;
  old.swap(entries_);
  entries_.resize(want);
  mask_ = want - 1;
  shift_ = 32 - static_cast<unsigned>(std::countr_zero(want));
  used_ = 0;
  for (auto& e : old)
    if (e.list) insert(e.cmd, std::move(e.list));
}

void Message::Add(int32_t cmd, const std::shared_ptr<IMessage>& msg) {
  if (!msg) errors::NullReference();
  std::shared_ptr<List>* found = msgDic.find(cmd);
  if (!found) {
    msgDic.insert(cmd, std::make_shared<List>());
    found = msgDic.find(cmd);
  }
  List& list = **found;
  if (!list.live.insert(msg.get()).second) return;
  try {
    list.slots.push_back(Slot{msg, dynamic_cast<engine::Object*>(msg.get())});
  } catch (...) {
    list.live.erase(msg.get());
    throw;
  }
}

void Message::Remove(int32_t cmd, const IMessage* msg) {
  std::shared_ptr<List>* found = msgDic.find(cmd);
  if (!found) return;
  List& list = **found;
  if (list.live.erase(msg) == 0) return;
  for (auto& s : list.slots) {
    if (s.listener && s.listener.get() == msg) {
      // Released only after the slot is done with: a destructor may use the bus again.
      std::shared_ptr<IMessage> dead = std::move(s.listener);
      s.listener.reset();
      s.object = nullptr;
      if (dispatching_ > 0) {
        graveyard_.push_back(std::move(dead));
        parked_ = true;
      }
      return;
    }
  }
}

void Message::ExecMsg(int32_t cmd, const Args& data) {
  struct Depth {
    Message& m;
    explicit Depth(Message& mm) : m(mm) { ++m.dispatching_; }
    ~Depth() {
      if (--m.dispatching_ == 0 && m.parked_) m.ReleaseParked();
    }
  } depth(*this);
  // A list dropped from the table while a dispatch runs is parked until the outermost
  // dispatch ends (see Clear), so the walk may hold it by address.
  if (List* const list = msgDic.findList(cmd)) {
    const std::vector<Slot>& slots = list->slots;
    const size_t n = slots.size();
    // The common case inline: every slot holds a listener. The first empty slot (or an empty
    // list) hands the rest of the walk to Walk.
    size_t i = 0;
    if (n == 0) {
      Walk(cmd, list, 0, 0, data);
    } else {
      for (; i < n; ++i) {
        // A nested send may have compacted this list below the walk: stop there.
        if (i >= slots.size()) break;
        const Slot& slot = slots[i];
        if (!slot.listener) {
          Walk(cmd, list, i, n, data);
          break;
        }
        // The listener stays alive through its call: a removal parks it (see Remove).
        if (slot.object) slot.object->CheckAlive();
        slot.listener->RecvMsg(cmd, data);
      }
    }
  }
  if (Services::Script().IsLuaSystemOpen()) ForwardToScript(cmd, data);
}

void Message::ReleaseParked() {
  // Released here, after every dispatch has left them.
  std::vector<std::shared_ptr<IMessage>> dead;
  std::vector<std::shared_ptr<List>> lists;
  dead.swap(graveyard_);
  lists.swap(deadLists_);
  parked_ = false;
}

void Message::Walk(int32_t cmd, List* list, size_t i, size_t n, const Args& data) {
  auto eraseEntry = [&] {
    // Drop the entry only while it is still this list: a nested dispatch may have dropped
    // it and a nested Add made a new one, whose registrations must not be lost.
    std::shared_ptr<List>* cur = msgDic.find(cmd);
    if (cur && cur->get() == list) {
      deadLists_.reserve(deadLists_.size() + 1);
      deadLists_.push_back(msgDic.erase(cmd));
      parked_ = true;
    }
  };
  std::vector<Slot>& slots = list->slots;
  if (n == 0) {
    eraseEntry();
    return;
  }
  // Walks the slots present when the dispatch began (n of them, less those dropped on the
  // way); slots added by a listener wait for the next dispatch.
  while (i < n) {
    // A nested send may have compacted this list below the walk: stop there.
    if (i >= slots.size()) break;
    const Slot& slot = slots[i];
    if (!slot.listener) {
      slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
      --n;
      continue;
    }
    // The listener stays alive through its call: a removal parks it (see Remove).
    if (slot.object) slot.object->CheckAlive();
    IMessage* listener = slot.listener.get();
    listener->RecvMsg(cmd, data);
    ++i;
  }
  if (n == 0) eraseEntry();
}

void Message::ForwardToScript(int32_t cmd, const Args& data) {
  std::vector<Value> items;
  items.reserve(data.size() + 1);
  items.emplace_back(cmd);
  for (const auto& v : data.items()) items.push_back(v);
  Services::Script().CallFunctionNoNeedReturnValue("SceneManager", "TransmitGlobalMessage", Args(std::move(items)));
}

void Message::Clear() {
  // The tables are emptied before any listener is released, since a listener's destructor may
  // remove or add registrations. During a dispatch the lists are parked instead: a walk may
  // still be on one of them.
  if (dispatching_ > 0) deadLists_.reserve(deadLists_.size() + msgDic.size());
  std::vector<std::shared_ptr<List>> old = msgDic.takeAll();
  if (dispatching_ > 0) {
    for (auto& list : old) deadLists_.push_back(std::move(list));
    parked_ = true;
  }
}

int Message::SlotCount(int32_t cmd) const {
  const std::shared_ptr<List>* found = msgDic.find(cmd);
  return found ? static_cast<int>((*found)->slots.size()) : -1;
}
