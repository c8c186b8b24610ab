#pragma once
// A rolling number: DoScroll counts from the old value to the new one over a duration and
// hands every intermediate whole value to OnScrollCall (the label itself is not written).
// Rolls queue up on one sequence: a roll asked for while another plays starts after it.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"

namespace engine {
class UILabel;
namespace tween {
class Sequence;
}
}  // namespace engine

class ScrollNumber : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "ScrollNumber"; }

  engine::Handle<engine::UILabel> text;
  std::shared_ptr<engine::tween::Sequence> sequence;
  bool isFirst = false;
  int64_t oldValue = 0;
  int64_t newValue = 0;
  Callback OnScrollCall;  // (int64 value)

  // The first call, and any while oldValue is 0, reports newValue at once; later ones roll
  // from oldValue (exact for values up to 2^53). ArgumentException for a negative or NaN
  // duration.
  void DoScroll(int64_t value, float duration);

  void OnDestroy() override;

 private:
  void Report(int64_t v);
};
