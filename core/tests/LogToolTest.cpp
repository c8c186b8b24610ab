/*
 * Checks that queued log pieces are joined six at a time into single log entries and that the
 * queue is then empty.
 */
#include "core/LogTool.h"

#include <gtest/gtest.h>

#include "engine/runtime/Log.h"

namespace {

TEST(LogToolTest, WritesGroupsOfSixAndEmptiesTheQueue) {
  LogTool::ResetForTests();
  engine::LogCapture log;
  // Thirteen letters, a to m, make groups of 6, 6 and 1.
  for (int i = 0; i < 13; ++i) LogTool::AddLog(std::string(1, static_cast<char>('a' + i)));
  LogTool::ClearAndLog();
  EXPECT_EQ(log.entries().size(), 3u);
  std::vector<std::string> lines;
  for (const auto& e : log.entries()) lines.push_back(e.condition);
  EXPECT_EQ(lines, (std::vector<std::string>{"abcdef", "ghijkl", "m"}));
  EXPECT_TRUE(LogTool::log().empty());
  // An empty queue writes nothing, so the count stays at three.
  LogTool::ClearAndLog();
  EXPECT_EQ(log.entries().size(), 3u);
}

}  // namespace
