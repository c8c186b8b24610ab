#pragma once
// One entry of a recycled list: its template, size, Lua data and place. A script reference,
// so that scripts can create entries and hand them back in a list.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/value/Value.h"

class ScrollData : public ScriptRef {
 public:
  int32_t id = 0;
  std::string prefab;
  Value data;
  float width = 0;
  float height = 0;
  float position = 0;
  float axisPos = 0;
  int32_t index = 0;

  ScrollData() = default;
  ScrollData(std::string prefab_, float width_, float height_, Value data_, float axisPos_)
      : prefab(std::move(prefab_)), data(std::move(data_)), width(width_), height(height_), axisPos(axisPos_) {}
  static std::shared_ptr<ScrollData> Create(const std::string& prefab, float width, float height, const Value& data,
                                            float axisPos) {
    return std::make_shared<ScrollData>(prefab, width, height, data, axisPos);
  }
  std::string describe() const override { return "ScrollData"; }
};
