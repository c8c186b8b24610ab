#pragma once
// A queue of texts written to the engine log in lines of up to six texts. Main thread only.
#include <deque>
#include <string>

class LogTool {
 public:
  static void AddLog(const std::string& str);
  // Writes the queue, six texts per information line joined without separators, and
  // empties it.
  static void ClearAndLog();

  static const std::deque<std::string>& log();
  static void ResetForTests();
};
