#pragma once
// Per-frame advancing of engine-driven components (audio sources, particle systems, animators,
// directors, video players): every live instance of T is ticked once per frame, in the order
// the instances were created, from one engine service hook per T. Header-only so that engine
// libraries beside the render layer (audio, video, skeleton) use it without linking it.
//
// T provides `void Tick()`; destroyed or freed instances leave the list at the next frame.
// Instances added while the list is being ticked are first ticked in the next frame.
#include <memory>
#include <vector>

#include "engine/runtime/Engine.h"

namespace engine {

template <class T, FramePhase Phase = FramePhase::AfterUpdate>
class TickList {
 public:
  static void Add(const std::shared_ptr<T>& item) {
    static const bool hooked = [] {
      Engine::Instance().AddServiceHook(Phase, [] { TickAll(); });
      return true;
    }();
    (void)hooked;
    items().push_back(item);
  }

  // Live instances (for tests and engine-wide operations).
  static std::vector<std::shared_ptr<T>> Live() {
    std::vector<std::shared_ptr<T>> out;
    for (auto& w : items())
      if (auto p = w.lock(); p && !p->destroyed()) out.push_back(std::move(p));
    return out;
  }

  static void TickAll() {
    auto& list = items();
    size_t keep = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      auto p = list[i].lock();
      if (!p || p->destroyed()) continue;
      if (keep != i) list[keep] = list[i];
      ++keep;
    }
    list.resize(keep);
    const size_t n = list.size();
    for (size_t i = 0; i < n && i < list.size(); ++i) {
      auto p = list[i].lock();
      if (p && !p->destroyed()) p->Tick();
    }
  }

 private:
  static std::vector<std::weak_ptr<T>>& items() {
    static std::vector<std::weak_ptr<T>> list;
    return list;
  }
};

}  // namespace engine
