#pragma once
// Rows of the loading view's two tables: "Text/loading_content" (the share of the progress
// bar that each loading step owns, row k for step k) and "Text/loading_tips" (the pre-login
// text keys of the loading tips). Both read their columns by name.
#include <cstdint>
#include <string>

#include "core/ConfigBase.h"

class LoadingContentConfig : public ConfigBase {
 public:
  int32_t id = 0;
  std::string key;
  int32_t loading_type = 0;
  int32_t loading_value = 0;  // percent of the bar
  int32_t loading_order = 0;
  void ReadData() override;
};

class LoadingTipsConfig : public ConfigBase {
 public:
  int32_t id = 0;
  std::string key;
  void ReadData() override;
};

// Registers both row classes with the type registry (idempotent).
void RegisterLoadingConfigTypes();
