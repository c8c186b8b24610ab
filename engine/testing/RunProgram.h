#pragma once
// Runs a built program the way a user would from a shell, for tests of command-line tools.
#include <string>
#include <vector>

namespace engine::testing {

struct ProgramResult {
  int status = -1;  // exit status; -1 when the program could not start or did not exit normally
  std::string out;  // everything it wrote to standard output
  std::string err;  // everything it wrote to standard error
};

// Starts `exe` with `args` (no shell), reads its standard output and error to the end and
// waits for it. A program that keeps its output open longer than `timeoutMs` is killed.
ProgramResult RunProgram(const std::string& exe, const std::vector<std::string>& args, int timeoutMs = 60000);

}  // namespace engine::testing
