/*
 * Keeps texts in one function-local queue, created on first use, until ClearAndLog drains it.
 */
#include "core/LogTool.h"

#include "engine/runtime/Log.h"

namespace {
std::deque<std::string>& Queue() {
  static std::deque<std::string> q;
  return q;
}
}  // namespace

void LogTool::AddLog(const std::string& str) { Queue().push_back(str); }

void LogTool::ClearAndLog() {
  auto& q = Queue();
  while (!q.empty()) {
    std::string line;
    // Fourteen queued texts give lines of six, six and two; an empty queue logs nothing.
    for (int i = 0; i < 6 && !q.empty(); ++i) {
      line += q.front();
      q.pop_front();
    }
    engine::Debug::Log(line);
  }
}

const std::deque<std::string>& LogTool::log() { return Queue(); }

void LogTool::ResetForTests() { Queue().clear(); }
