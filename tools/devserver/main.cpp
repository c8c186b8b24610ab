// devserver: the local development servers the client talks to.
//   devserver --content <folder> [--port N]
// Listens on 127.0.0.1 only, prints "listening on http://127.0.0.1:<port>" once ready, logs
// one line per request and stops cleanly on SIGINT or SIGTERM.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "tools/devserver/ContentService.h"
#include "tools/devserver/DevServer.h"

namespace {
const char* kUsage =
    "usage: devserver --content <folder> [--port N]\n"
    "  --content <folder>  the content folder to serve (built by contentpack)\n"
    "  --port N            the loopback port (0, the default: chosen by the system)\n"
    "  -h, --help          this text\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string content;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--content" && i + 1 < argc) {
      content = argv[++i];
    } else if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      long v = std::strtol(argv[++i], &end, 10);
      if (!end || *end || end == argv[i] || errno != 0 || v < 0 || v > 65535) return Usage();
      port = static_cast<int>(v);
    } else {
      return Usage();
    }
  }
  if (content.empty()) return Usage();

  // Signals are taken by one waiting thread, never by a handler on a random thread.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  devserver::DevServer server(std::cout);
  try {
    server.Add(std::make_unique<devserver::ContentService>(content));
  } catch (const std::exception& e) {
    std::cerr << "devserver: " << e.what() << "\n";
    return 1;
  }
  if (server.Bind(port) < 0) {
    std::cerr << "devserver: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  std::cout << "listening on http://127.0.0.1:" << server.port() << std::endl;

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&set, &sig);
    std::cout << "stopping on signal " << sig << std::endl;
    server.Stop();
  });
  bool ok = server.Run();
  // Served to the end without a signal (listen failed): wake the waiter so it can end.
  if (!ok) pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (!ok) std::cerr << "devserver: serving on 127.0.0.1:" << server.port() << " failed\n";
  return ok ? 0 : 1;
}
