/*
 * Subscribes to the engine log in Awake and keeps formatted lines, dropping the oldest beyond
 * kMaxLines.
 */
#include "core/LogViewer.h"

#include "engine/runtime/Log.h"

void LogViewer::Awake() {
  if (callbackId_ >= 0) return;
  callbackId_ = engine::Debug::AddLogMessageReceived(
      [this](const std::string& condition, const std::string&, engine::LogType type) {
        lines_.push_back(engine::Debug::FormatLine(type, condition));
        if (lines_.size() > kMaxLines) lines_.pop_front();
      });
}

void LogViewer::OnDestroy() {
  // The callback captures this, so it must not outlive the component.
  if (callbackId_ >= 0) engine::Debug::RemoveLogMessageReceived(callbackId_);
  callbackId_ = -1;
}
