#include "core/Message.h"

#include <bit>
#include <cstddef>

#include "core/Services.h"
#include "engine/object/Object.h"

Message::CommandTable::Entry* Message::CommandTable::insert(int32_t cmd, std::unique_ptr<List> list) {
  if ((used_ + 1) * 2 > entries_.size()) grow();
  const size_t mask = entries_.size() - 1;
  size_t i = home(cmd);
  while (entries_[i].list) i = (i + 1) & mask;
  entries_[i].cmd = cmd;
  entries_[i].slots = list->slots.data();
  entries_[i].list = std::move(list);
  ++used_;
  return &entries_[i];
}

std::unique_ptr<Message::List> Message::CommandTable::erase(int32_t cmd) {
  const size_t mask = entries_.size() - 1;
  size_t hole = home(cmd);
  for (;; hole = (hole + 1) & mask) {
    if (!entries_[hole].list) return nullptr;
    if (entries_[hole].cmd == cmd) break;
  }
  std::unique_ptr<List> out = std::move(entries_[hole].list);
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

std::vector<std::unique_ptr<Message::List>> Message::CommandTable::takeAll() {
  std::vector<std::unique_ptr<List>> out;
  out.reserve(used_);
  for (auto& e : entries_)
    if (e.list) out.push_back(std::move(e.list));
  used_ = 0;
  return out;
}

void Message::CommandTable::grow() {
  const size_t want = entries_.size() * 2;
  std::vector<Entry> old;
  old.swap(entries_);
  entries_.resize(want);
  mask_ = want - 1;
  shift_ = 32 - static_cast<unsigned>(std::countr_zero(want));
  used_ = 0;
  for (auto& e : old)
    if (e.list) insert(e.cmd, std::move(e.list));  // the slot arrays stay where they are
}

void Message::Add(int32_t cmd, const std::shared_ptr<IMessage>& msg) {
  if (!msg) errors::NullReference();
  CommandTable::Entry* entry = msgDic.findEntry(cmd);
  if (!entry) entry = msgDic.insert(cmd, std::make_unique<List>());
  List* list = entry->list.get();
  if (!list->live.emplace(msg.get(), msg).second) return;
  try {
    list->slots.push_back(Slot{msg.get(), dynamic_cast<engine::Object*>(msg.get())});
  } catch (...) {
    list->live.erase(msg.get());
    throw;
  }
  entry->slots = list->slots.data();
}

void Message::Remove(int32_t cmd, const IMessage* msg) {
  List* list = msgDic.find(cmd);
  if (!list) return;
  auto owner = list->live.find(msg);
  if (owner == list->live.end()) return;
  // Released only after the slot is done with: a destructor may use the bus again.
  std::shared_ptr<IMessage> dead = std::move(owner->second);
  list->live.erase(owner);
  for (auto& s : list->slots) {
    if (s.listener == msg) {
      s.listener = nullptr;
      s.object = nullptr;
      break;
    }
  }
  if (dispatching_ > 0) {
    graveyard_.push_back(std::move(dead));
    parked_ = true;
  }
}

void Message::Forward(int32_t cmd, const Args& data) {
  // The host itself does nothing while its Lua system is closed.
  Services::Script().ForwardBusMessage(cmd, data);
}

void Message::Dispatch(int32_t cmd, List* list, const Slot* slot, size_t n, const Args& data) {
  // Inline while every slot holds a listener. The first empty slot (or an empty list) hands
  // the rest of the walk to Walk. The entry is left alone after the first call: a listener
  // may change the table.
  size_t i = 0;
  while (i < n) {
    if (!slot->listener) break;
    // The listener stays alive through its call: a removal parks it (see Remove).
    if (slot->object) slot->object->CheckAlive();
    slot->listener->RecvMsg(cmd, data);
    if (++i == n) break;
    // A nested Add may have moved the slots, a nested send compacted them below the walk
    // (then the walk stops there; Walk stops at once too).
    const std::vector<Slot>& slots = list->slots;
    if (i >= slots.size()) break;
    slot = &slots[i];
  }
  if (i != n || n == 0) [[unlikely]]
    Walk(cmd, list, i, n, data);
}

void Message::ReleaseParked() {
  // Released here, after every dispatch has left them.
  std::vector<std::shared_ptr<IMessage>> dead;
  std::vector<std::unique_ptr<List>> lists;
  dead.swap(graveyard_);
  lists.swap(deadLists_);
  parked_ = false;
}

void Message::Walk(int32_t cmd, List* list, size_t i, size_t n, const Args& data) {
  auto eraseEntry = [&] {
    // Drop the entry only while it is still this list: a nested dispatch may have dropped
    // it and a nested Add made a new one, whose registrations must not be lost.
    if (msgDic.find(cmd) == list) {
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
    slot.listener->RecvMsg(cmd, data);
    ++i;
  }
  if (n == 0) eraseEntry();
}

void Message::Clear() {
  // The tables are emptied before any listener is released, since a listener's destructor may
  // remove or add registrations. During a dispatch the lists are parked instead: a walk may
  // still be on one of them.
  if (dispatching_ > 0) deadLists_.reserve(deadLists_.size() + msgDic.size());
  std::vector<std::unique_ptr<List>> old = msgDic.takeAll();
  if (dispatching_ > 0) {
    for (auto& list : old) deadLists_.push_back(std::move(list));
    parked_ = true;
  }
}

int Message::SlotCount(int32_t cmd) const {
  const List* list = msgDic.find(cmd);
  return list ? static_cast<int>(list->slots.size()) : -1;
}
