#include "core/Message.h"

#include "core/Services.h"
#include "engine/object/Object.h"

Message& Message::Instance() {
  static Message bus;
  return bus;
}

void Message::Add(int32_t cmd, const std::shared_ptr<IMessage>& msg) {
  if (!msg) errors::NullReference();
  auto& list = msgDic[cmd];
  if (!list) list = std::make_shared<List>();
  for (const auto& s : *list)
    if (s.listener == msg) return;
  list->push_back(Slot{msg, dynamic_cast<engine::Object*>(msg.get())});
}

void Message::Remove(int32_t cmd, const IMessage* msg) {
  auto it = msgDic.find(cmd);
  if (it == msgDic.end()) return;
  for (auto& s : *it->second) {
    if (s.listener && s.listener.get() == msg) {
      // Released only after the slot is done with: a destructor may use the bus again.
      std::shared_ptr<IMessage> dead = std::move(s.listener);
      s.listener.reset();
      s.object = nullptr;
      if (dispatching_ > 0) graveyard_.push_back(std::move(dead));
      return;
    }
  }
}

void Message::Send(int32_t cmd, const Args& data) { ExecMsg(cmd, data); }

void Message::ExecMsg(int32_t cmd, const Args& data) {
  struct Depth {
    Message& m;
    explicit Depth(Message& mm) : m(mm) { ++m.dispatching_; }
    ~Depth() {
      if (--m.dispatching_ == 0 && !m.graveyard_.empty()) {
        std::vector<std::shared_ptr<IMessage>> dead;
        dead.swap(m.graveyard_);  // released here, after every dispatch has left them
      }
    }
  } depth(*this);
  auto it = msgDic.find(cmd);
  if (it != msgDic.end()) {
    std::shared_ptr<List> list = it->second;  // keeps the list alive through nested sends
    auto eraseEntry = [&] {
      // Drop the entry only while it is still this list: a nested dispatch may have dropped
      // it and a nested Add made a new one, whose registrations must not be lost.
      auto cur = msgDic.find(cmd);
      if (cur != msgDic.end() && cur->second == list) msgDic.erase(cur);
    };
    size_t n = list->size();
    if (n == 0) {
      eraseEntry();
    } else {
      size_t i = 0;
      while (i < n) {
        bool end = false;
        for (;;) {
          // A nested send may have compacted this list below the walk: stop there.
          if (i >= list->size()) {
            end = true;
            break;
          }
          if ((*list)[i].listener) break;
          list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
          --n;
          if (i >= n) {
            end = true;
            break;
          }
        }
        if (end) break;
        // The listener stays alive through its call: a removal parks it (see Remove).
        const Slot& slot = (*list)[i];
        if (slot.object) slot.object->CheckAlive();
        IMessage* listener = slot.listener.get();
        listener->RecvMsg(cmd, data);
        ++i;
      }
      if (n == 0) eraseEntry();
    }
  }

  std::vector<Value> items;
  items.reserve(data.size() + 1);
  items.emplace_back(cmd);
  for (const auto& v : data.items()) items.push_back(v);
  Services::Script().CallFunctionNoNeedReturnValue("SceneManager", "TransmitGlobalMessage", Args(std::move(items)));
}

void Message::Clear() {
  // The tables are emptied before any listener is released, since a listener's destructor may
  // remove or add registrations.
  auto old = std::move(msgDic);
  msgDic.clear();
}

int Message::SlotCount(int32_t cmd) const {
  auto it = msgDic.find(cmd);
  return it == msgDic.end() ? -1 : static_cast<int>(it->second->size());
}
