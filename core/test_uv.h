#pragma once
// Test component: scrolls the main texture of its renderer's first material by fixed speeds,
// one fixed time step per frame.
#include <string>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

class test_uv : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "test_uv"; }
  void Start() override { v1 = engine::Vector2(0, 0); }
  // v1 += (fixedDeltaTime × x1speed, fixedDeltaTime × y1speed); the first material of the
  // renderer gets v1 as its main texture offset. NullReferenceException without a renderer,
  // IndexOutOfRangeException when it has no material.
  void Update() override;

  float x1speed = 0;
  float y1speed = 0;
  engine::Vector2 v1;
};
