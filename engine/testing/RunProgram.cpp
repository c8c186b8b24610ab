/*
 * Spawns a program with its standard output and error tied to two pipes, collects both until they
 * close or the time is up, then reaps the child and turns its exit into a status. A failure to
 * create the pipes or to spawn leaves the result at its defaults.
 */
#include "engine/testing/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace engine::testing {

ProgramResult RunProgram(const std::string& exe, const std::vector<std::string>& args, int timeoutMs) {
  ProgramResult result;
  int out[2], err[2];
  // Close-on-exec keeps the raw pipe ends out of the child; the dup2 copies at 1 and 2 do not
  // carry the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(exe);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into `owned`, so they are taken after its last insertion.
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  // The parent's write ends are closed before reading, since a pipe reports its end only when no
  // writer is left.
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  if (rc == 0) {
    // Both pipes are drained together, so that neither can fill up and block the program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buf[4096];
    while (open > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(fds, 2, static_cast<int>(left.count())) <= 0) break;
      for (int i = 0; i < 2; ++i) {
        // A hang-up can come without POLLIN; the read that follows then returns 0 and closes the
        // entry.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          sinks[i]->append(buf, static_cast<size_t>(n));
        } else {
          // poll skips entries with a negative descriptor.
          fds[i].fd = -1;
          --open;
        }
      }
    }
    if (open > 0) ::kill(pid, SIGKILL);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  ::close(out[0]);
  ::close(err[0]);
  return result;
}

}  // namespace engine::testing
