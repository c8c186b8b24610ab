// devserver: the local development servers the client talks to.
//   devserver --content <folder> [--port N] [--max-connections N] [--read-timeout MS]
//             [--game-port N [--game-script <file>] [--game-switch S]... [--game-max-connections N]
//              [--game-idle-timeout MS]]
//             [--login [--login-switch S]... [--login-cdn URL] [--login-asset-version N]]
// Listens on 127.0.0.1 only, prints "listening on http://127.0.0.1:<port>" (and, with the game
// server, "game server on 127.0.0.1:<port>") once ready, logs one line per request, game
// connection and game frame, and stops cleanly on SIGINT or SIGTERM.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/devserver/ContentService.h"
#include "tools/devserver/DevServer.h"
#include "tools/devserver/GameService.h"
#include "tools/devserver/ReportService.h"
#include "tools/devserver/LoginService.h"

namespace {
const char* kUsage =
    "usage: devserver --content <folder> [--port N] [--max-connections N] [--read-timeout MS]\n"
    "                 [--game-port N [--game-script <file>] [--game-switch S]... [--game-max-connections N]\n"
    "                  [--game-idle-timeout MS]]\n"
    "                 [--login [--login-switch S]... [--login-cdn URL] [--login-asset-version N]]\n"
    "  --content <folder>  the content folder to serve (built by contentpack)\n"
    "  --port N            the loopback port (0, the default: chosen by the system)\n"
    "  --max-connections N HTTP connections served at once; more are answered 503 (default 256)\n"
    "  --read-timeout MS   an HTTP request must arrive within this, an idle connection is closed\n"
    "                      after it (default 5000)\n"
    "  --game-port N       also run the game server on this loopback port (0: chosen)\n"
    "  --game-script F     scripted game-server replies and pushes (JSON)\n"
    "  --game-switch S     misbehave: refuse, drop, demand-reconnect, delay=<ms>, kick=<2|3|4>\n"
    "  --game-max-connections N  game connections served at once; more are closed (default 64)\n"
    "  --game-idle-timeout MS    a game connection silent this long is closed (default 120000)\n"
    "  --login             also run the login service under /login/ (needs --game-port: its\n"
    "                      addresses point at the game server)\n"
    "  --login-switch S    maintenance, force-update=<version>, agreement, notice, bad-payload\n"
    "  --login-cdn URL     the content root handed out (default: this server's own root)\n"
    "  --login-asset-version N  the asset version handed out (default 1)\n"
    "  -h, --help          this text\n"
    "Telemetry and GM log posts are recorded at /report and /gmlog (GET lists them).\n";

// Status 2 marks a command line that was not understood; failures after parsing return 1.
int Usage() {
  std::cerr << kUsage;
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string content;
  int port = 0;
  // -1 means no game server was asked for. 0 cannot serve for that, since it asks the system to
  // choose a port.
  int gamePort = -1;
  std::string gameScript;
  std::vector<std::string> gameSwitches;
  bool login = false;
  devserver::LoginSettings loginSettings;
  devserver::LoginSwitches loginSwitches;
  devserver::DevServerOptions httpOptions;
  devserver::GameServiceOptions gameOptions;
  // Remembers that a game limit was given, which the option values alone would not show if they
  // equal the defaults.
  bool gameOptionsGiven = false;
  auto parseInt = [](const char* text, long min, long max, int& out) {
    char* end = nullptr;
    // strtol reports overflow only through errno, so it is cleared first. "8080x" leaves end on
    // the x and is refused, an empty text leaves end at its start, and out keeps its old value on
    // each failure.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || errno != 0 || v < min || v > max) return false;
    out = static_cast<int>(v);
    return true;
  };
  auto parsePort = [&](const char* text, int& out) { return parseInt(text, 0, 65535, out); };
  // Limits: at least one connection, time-outs of 1 ms to an hour.
  constexpr long kMaxCount = 100000, kMaxMs = 3600000;
  // An option that takes a value matches only when another argument follows. A trailing "--port"
  // therefore falls through to the last branch and prints the usage. ++i consumes the value, so it
  // is not read again as an option, even if it starts with dashes.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--content" && i + 1 < argc) {
      content = argv[++i];
    } else if (a == "--port" && i + 1 < argc) {
      if (!parsePort(argv[++i], port)) return Usage();
    } else if (a == "--max-connections" && i + 1 < argc) {
      if (!parseInt(argv[++i], 1, kMaxCount, httpOptions.maxConnections)) return Usage();
    } else if (a == "--read-timeout" && i + 1 < argc) {
      if (!parseInt(argv[++i], 1, kMaxMs, httpOptions.readTimeoutMs)) return Usage();
    } else if (a == "--game-max-connections" && i + 1 < argc) {
      if (!parseInt(argv[++i], 1, kMaxCount, gameOptions.maxConnections)) return Usage();
      gameOptionsGiven = true;
    } else if (a == "--game-idle-timeout" && i + 1 < argc) {
      if (!parseInt(argv[++i], 1, kMaxMs, gameOptions.idleTimeoutMs)) return Usage();
      gameOptionsGiven = true;
    } else if (a == "--game-port" && i + 1 < argc) {
      if (!parsePort(argv[++i], gamePort)) return Usage();
    } else if (a == "--game-script" && i + 1 < argc) {
      gameScript = argv[++i];
    } else if (a == "--game-switch" && i + 1 < argc) {
      gameSwitches.push_back(argv[++i]);
    } else if (a == "--login") {
      login = true;
    } else if (a == "--login-switch" && i + 1 < argc) {
      // Apply throws on an unknown or malformed switch; its message is printed ahead of the usage
      // text.
      try {
        loginSwitches.Apply(argv[++i]);
      } catch (const std::exception& e) {
        std::cerr << "devserver: " << e.what() << "\n";
        return Usage();
      }
      // Each --login-... option turns the login service on by itself, so a plain --login beside it
      // is not needed.
      login = true;
    } else if (a == "--login-cdn" && i + 1 < argc) {
      loginSettings.cdn = argv[++i];
      login = true;
    } else if (a == "--login-asset-version" && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      long v = std::strtol(argv[++i], &end, 10);
      // i has already moved on to the value, so argv[i] here is the text just parsed. The upper
      // bound is the largest int32_t, which keeps the cast below exact.
      if (!end || *end || end == argv[i] || errno != 0 || v < 0 || v > 2147483647L) return Usage();
      loginSettings.assetVersion = static_cast<int32_t>(v);
      login = true;
    } else {
      return Usage();
    }
  }
  // Game options without --game-port are refused instead of being silently ignored.
  if (content.empty() || ((!gameScript.empty() || !gameSwitches.empty() || gameOptionsGiven) && gamePort < 0))
    return Usage();
  if (login && gamePort < 0) return Usage();

  // Signals are taken by one waiting thread, never by a handler on a random thread.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // The mask must be set before threads are started, because a new thread inherits it; one with
  // SIGINT unblocked could take the signal and end the process by its default action. A signal
  // that comes before sigwait runs stays pending and is picked up there.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  devserver::DevServer server(std::cout, httpOptions);
  try {
    server.Add(std::make_unique<devserver::ContentService>(content));
    server.Add(std::make_unique<devserver::ReportService>());
  } catch (const std::exception& e) {
    std::cerr << "devserver: " << e.what() << "\n";
    return 1;
  }
  if (gamePort >= 0) {
    try {
      auto script = gameScript.empty() ? devserver::GameScript{} : devserver::GameScript::Load(gameScript);
      // Options come after the script's switches and win over them.
      for (const auto& option : gameSwitches) script.switches.Apply(option);
      auto game = std::make_unique<devserver::GameService>(std::cout, gamePort, std::move(script), gameOptions);
      // The game server is bound here, ahead of the login service, because with --game-port 0 the
      // real port is known only after Listen. The login settings below need that number for the
      // addresses they hand out.
      if (game->Listen() < 0) {
        std::cerr << "devserver: cannot listen on 127.0.0.1:" << gamePort << "\n";
        return 1;
      }
      std::cout << "game server on 127.0.0.1:" << game->port() << std::endl;
      if (login) {
        loginSettings.gamePort = game->port();
        server.Add(std::make_unique<devserver::LoginService>(std::cout, loginSettings, loginSwitches));
        std::cout << "login service under /login/" << std::endl;
      }
      // Ownership passes to the server here and leaves game null, so its port has to be read
      // before this line.
      server.AddListener(std::move(game));
    } catch (const std::exception& e) {
      std::cerr << "devserver: " << e.what() << "\n";
      return 1;
    }
  }
  if (server.Bind(port) < 0) {
    std::cerr << "devserver: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  // Printed after Bind, so that --port 0 shows the port really chosen. std::endl flushes the line
  // at once for a program that waits for it through a pipe.
  std::cout << "listening on http://127.0.0.1:" << server.port() << std::endl;

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&set, &sig);
    std::cout << "stopping on signal " << sig << std::endl;
    server.Stop();
  });
  // Blocks the main thread until the waiter calls Stop, or returns false when serving fails.
  bool ok = server.Run();
  // Served to the end without a signal (listen failed): wake the waiter so it can end.
  if (!ok) pthread_kill(waiter.native_handle(), SIGTERM);
  // The waiter uses server and set by reference, and destroying a thread that is still joinable
  // would terminate the program, so both ways out of Run pass through this join.
  waiter.join();
  if (!ok) std::cerr << "devserver: serving on 127.0.0.1:" << server.port() << " failed\n";
  return ok ? 0 : 1;
}
