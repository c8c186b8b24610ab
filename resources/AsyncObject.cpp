/*
 * Lets objects wait on load handles and wakes them from a queue walked by UpdateWaitResources.
 * WaitforResource puts the object in a queue, UpdateforWait hands finished handles to the object's
 * callbacks, and an object with no waits left is dropped from the queue. Callbacks may change both
 * lists, so the queue's version counter tells the walk when to start over.
 */
#include "resources/AsyncObject.h"

#include <algorithm>

#include "resources/ResourcesManager.h"

void IAsyncObject::WaitforResource(const Handle& h, AsyncObjectQueue* queue) {
  if (!h) errors::ArgumentNull("h");
  auto pos = std::find_if(m_waitResources.begin(), m_waitResources.end(), [&](const Handle& w) {
    return static_cast<int32_t>(w->m_loadPriority) > static_cast<int32_t>(h->m_loadPriority);
  });
  m_waitResources.insert(pos, h);
  AsyncObjectQueue* q = queue ? queue : &ResourcesManager::instance().theQueue();
  // An object sits in one queue at a time; waiting through another queue moves it there.
  if (m_queue != q) {
    if (m_queue) m_queue->RemoveAyncObject(this);
    q->AddAyncObject(shared_from_this());
    m_queue = q;
  }
  q->Touch();
  m_isReady = false;
}

bool IAsyncObject::UpdateforWait() {
  for (size_t i = m_waitResources.size(); i > 0;) {
    --i;
    // Example: at i = 4 of five handles, one is erased and its callback cancels two more, leaving
    // two. The next i, 3, is out of range, so it is set to 2 and the walk goes on at index 1.
    if (i >= m_waitResources.size()) {  // a callback shortened the list
      i = m_waitResources.size();
      continue;
    }
    Handle h = m_waitResources[i];
    if (!h || !h->isDone()) continue;
    // Erased before the callback, so the callback sees a list without this handle and may add or
    // cancel waits freely.
    m_waitResources.erase(m_waitResources.begin() + static_cast<std::ptrdiff_t>(i));
    if (h->m_state == AssetBundleLoadState::e_loaded)
      updateForItem(h);
    else
      updateForBadResource(h);
  }
  return m_waitResources.empty();
}

void IAsyncObject::CancelWaitResources(const Handle& h) {
  auto it = std::find(m_waitResources.begin(), m_waitResources.end(), h);
  if (it != m_waitResources.end()) m_waitResources.erase(it);
  // The object stays queued; the next walk finds its list empty and drops it.
  if (m_waitResources.empty()) m_isReady = true;
  if (m_queue) m_queue->Touch();
}

void IAsyncObject::CancelAllWaitResources() {
  m_waitResources.clear();
  m_isReady = true;
  if (m_queue) m_queue->Touch();
}

void AsyncObjectQueue::AddAyncObject(const std::shared_ptr<IAsyncObject>& obj) {
  if (!obj) errors::ArgumentNull("obj");
  m_asyncObjList.push_back(obj);
  ++version_;
}

void AsyncObjectQueue::RemoveAyncObject(const IAsyncObject* obj) {
  for (auto it = m_asyncObjList.begin(); it != m_asyncObjList.end(); ++it) {
    if (it->get() != obj) continue;
    // Erasing the node would invalidate an iterator a walk may hold on it, so it is only emptied.
    if (walking_ > 0)
      it->reset();  // erased by the walk
    else
      m_asyncObjList.erase(it);
    ++version_;
    return;
  }
}

size_t AsyncObjectQueue::Count() const {
  return static_cast<size_t>(std::count_if(m_asyncObjList.begin(), m_asyncObjList.end(),
                                           [](const auto& o) { return o != nullptr; }));
}

void AsyncObjectQueue::compact() {
  m_asyncObjList.remove(nullptr);
}

void AsyncObjectQueue::UpdateWaitResources() {
  if (m_asyncObjList.empty()) return;
  // The destructor also runs when a callback throws, and with nested walks only the outermost one
  // erases the empty nodes.
  struct Walk {
    AsyncObjectQueue& q;
    explicit Walk(AsyncObjectQueue& queue) : q(queue) { ++q.walking_; }
    ~Walk() {
      if (--q.walking_ == 0) q.compact();
    }
  } walk(*this);
  auto it = m_asyncObjList.begin();
  while (it != m_asyncObjList.end()) {
    std::shared_ptr<IAsyncObject> obj = *it;  // kept alive through its callbacks
    if (!obj) {
      ++it;
      continue;
    }
    const uint64_t before = version_;
    if (!obj->UpdateforWait()) {
      ++it;
      continue;
    }
    // The object may have been removed (null) or moved by its callbacks; drop its slot.
    if (*it == obj) *it = nullptr;
    // A callback may have moved the object to another queue; that newer link must stay.
    if (obj->m_queue == this) obj->m_queue = nullptr;
    // A restart looks again at objects earlier in the list, whose waits a callback may have
    // changed. Emptying the slot above doesn't raise the version, so a quiet removal just steps
    // on.
    it = version_ == before ? std::next(it) : m_asyncObjList.begin();
  }
}
