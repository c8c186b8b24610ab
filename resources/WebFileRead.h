#pragma once
// A GET whose caller blocks until it ends, for in-package reads and backup copies that run
// outside the frame loop. http and https go through the web driver, which this call pumps
// itself (Tick, then Wait) because no frame runs meanwhile; the bound is measured on the
// driver's clock, so a test clock reaches it without sleeping. The web layer speaks only http
// and https, so "file://" URLs and plain paths are read here directly, and only when they lie
// under the package, in-package or persistent folder.
#include <string>

struct WebFileReadResult {
  bool ok = false;      // finished without error (status 2xx for http)
  std::string body;     // the reply body (text or bytes)
  std::string error;    // the error text when !ok
};

class WebFileRead {
 public:
  // Upper bound of one blocking read, seconds of the driver's clock (default 10).
  static double WaitBound();
  static void SetWaitBound(double seconds);

  static WebFileReadResult Get(const std::string& url);

  static void ResetForTests();
};
