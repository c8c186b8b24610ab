#pragma once
// Process-wide settings of the web layer. Read by the main thread and by worker threads, so
// every access copies under a lock.
#include <functional>
#include <string>

namespace engine {

enum class WebLogLevel { Info, Warning, Error };

enum class PingMode {
  Auto,     // ICMP echo when the process may open a ping socket, else a TCP connect
  Icmp,     // ICMP echo only
  TcpOnly,  // time of a TCP connect to pingTcpPort
};

struct WebSettings {
  // A PEM file of extra CA certificates trusted in addition to the system trust store
  // (tests use it for their own CA). Empty: the system store only.
  std::string extraCaFile;
  // Port of the TCP connect used by ping when ICMP is not available.
  int pingTcpPort = 80;
  PingMode pingMode = PingMode::Auto;
  // Interval between ICMP echo requests while no answer has come, seconds.
  double pingResendInterval = 1.0;
};

using WebLogSink = std::function<void(WebLogLevel, const std::string&)>;

class WebConfig {
 public:
  static WebSettings Get();
  static void Set(const WebSettings& s);
  static void SetExtraCaFile(const std::string& path);

  // Where the layer's own log lines go (URLs without their query, never headers or bodies).
  static void SetLogSink(WebLogSink sink);
  static void Log(WebLogLevel level, const std::string& message);

  static void ResetForTests();
};

}  // namespace engine
