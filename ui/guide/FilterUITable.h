#pragma once
// A marker component for templates: its start and per-frame handlers do nothing.
#include <string>

#include "engine/object/Component.h"

class FilterUITable : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "FilterUITable"; }
  void Start() override {}
};
