#pragma once
// The in-game log viewer carried by Global::gameLooper: while it lives it keeps the last
// lines of the engine log (main-thread messages), and Global::ShowLog shows it.
#include <cstddef>
#include <deque>
#include <string>

#include "engine/object/Component.h"

class LogViewer : public engine::MonoBehaviour {
 public:
  static constexpr size_t kMaxLines = 1000;

  std::string typeName() const override { return "LogViewer"; }
  void Awake() override;
  void OnDestroy() override;

  bool shown() const { return shown_; }
  void Show() { shown_ = true; }
  void Hide() { shown_ = false; }
  const std::deque<std::string>& lines() const { return lines_; }

 private:
  int callbackId_ = -1;
  bool shown_ = false;
  std::deque<std::string> lines_;
};
