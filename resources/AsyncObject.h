#pragma once
// Objects that wait on asynchronous load handles (IAsyncObject) and the per-frame queue that
// wakes them (AsyncObjectQueue). Callbacks run inside the queue step and may start or cancel
// loads: the walks re-check their bounds at every step and remove only through stable
// positions, so changes made by a callback never invalidate the walk under way.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "resources/AsyncLoaderUpdater.h"

class AsyncObjectQueue;

class IAsyncObject : public std::enable_shared_from_this<IAsyncObject> {
 public:
  using Handle = std::shared_ptr<AsyncResourcesLoadResult>;
  virtual ~IAsyncObject() = default;

  std::vector<Handle> m_waitResources;  // ascending priority, arrival order for ties
  AsyncObjectQueue* m_queue = nullptr;
  bool m_isReady = false;

  // Waits on h (inserted before the first entry of higher priority) and queues the object at
  // the end of queue, or of the facade's queue when none is given.
  virtual void WaitforResource(const Handle& h, AsyncObjectQueue* queue = nullptr);
  // Reports every finished handle, walking from the last to the first; true when nothing is
  // left to wait for.
  virtual bool UpdateforWait();
  virtual void CancelWaitResources(const Handle& h);
  virtual void CancelAllWaitResources();
  virtual bool isReady() const { return m_isReady; }
  virtual void updateForItem(const Handle& h) = 0;
  virtual void updateForBadResource(const Handle& h) = 0;
};

class AsyncObjectQueue {
 public:
  void AddAyncObject(const std::shared_ptr<IAsyncObject>& obj);
  // Removes the first occurrence.
  void RemoveAyncObject(const IAsyncObject* obj);
  // Walks from the head; an object with nothing left to wait for leaves the queue and the
  // walk starts again from the head when its callbacks changed the queue, else it goes on.
  void UpdateWaitResources();
  size_t Count() const;
  // Marks a change made during a walk (waits added or cancelled).
  void Touch() { ++version_; }

 private:
  void compact();
  std::list<std::shared_ptr<IAsyncObject>> m_asyncObjList;  // null: removed during a walk
  uint64_t version_ = 0;
  int32_t walking_ = 0;
};
