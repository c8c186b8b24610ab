/*
 * Turns the command line into a ClientOptions value and supplies the usage text.
 * ParseClientOptions walks the arguments once from left to right, and the first fault ends it with
 * a message in `error` and an empty result. Checks that involve more than one option wait until
 * the loop is done, so options may come in any order. Only syntax and ranges are judged here;
 * condition names, the log level and the folders themselves are checked later by the client run.
 */
#include "app/ClientOptions.h"

#include <charconv>
#include <cmath>

#include "engine/runtime/Input.h"

namespace app {

namespace {
constexpr long kMaxCaptureSide = 16384;
// The end-pointer test makes the whole text count: "12x" stops at the x and is refused. Empty
// text, a leading space or plus sign, and values too large for long fail too.
bool ParseLong(const std::string& s, long& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
// from_chars also accepts "inf" and "nan", which would slip past or upset the callers' range
// tests, hence the isfinite check.
bool ParseDouble(const std::string& s, double& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}
}  // namespace

std::string ClientUsage() {
  return "usage: client --package DIR --data DIR [options]\n"
         "\n"
         "Runs the game client headless on an application package.\n"
         "\n"
         "  --package DIR      the application package folder (package.json, device.json, scenes)\n"
         "  --data DIR         the persistent data folder (created when missing)\n"
         "  --frames N         stop after N frames\n"
         "  --seconds S        stop after S seconds of game time\n"
         "  --until COND       stop when COND holds (repeatable); conditions:\n"
         "                       scene=NAME   the active scene is NAME\n"
         "                       quit         the application asked to quit\n"
         "                     and those the game registers (\"client --conditions\" lists them)\n"
         "  --fixed-step S     advance game time by S seconds per frame (deterministic);\n"
         "                     without it the client runs on real time at the target frame rate\n"
         "  --log-level L      debug, info, warning, error or none (default info); debug adds, for\n"
         "                     every view that opens, its buttons and where they are on the screen\n"
         "  --input FILE       an input script (touches, mouse, keys by frame or time; below); its\n"
         "                     positions are pixels of the screen as the game sets it, which may be\n"
         "                     smaller than the device's (debug prints it with each view)\n"
         "  --device KEY=VAL   override a device profile key (repeatable)\n"
         "  --capture FILE     write a PNG picture of the last frame when the run stops\n"
         "  --capture-size WxH draw that picture at W x H pixels (default: the screen size)\n"
         "  -h, --help         this text\n"
         "\n" +
         engine::Input::ScriptHelp();
}

std::optional<ClientOptions> ParseClientOptions(const std::vector<std::string>& args, std::string& error) {
  ClientOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances the loop's own index, so the loop does not see the value again as an option. The
    // next argument is taken whatever it looks like: "--data --frames" makes "--frames" the
    // folder.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--package") {
      if (!value(o.packageFolder)) return std::nullopt;
    } else if (a == "--data") {
      if (!value(o.dataFolder)) return std::nullopt;
    } else if (a == "--frames") {
      long n = 0;
      if (!value(v)) return std::nullopt;
      // Zero is allowed: the frame loop compares the count before stepping, so the run ends
      // without stepping a frame.
      if (!ParseLong(v, n) || n < 0) {
        error = "--frames needs a whole number >= 0, not '" + v + "'";
        return std::nullopt;
      }
      o.frames = n;
    } else if (a == "--seconds") {
      double s = 0;
      if (!value(v)) return std::nullopt;
      if (!ParseDouble(v, s) || s < 0) {
        error = "--seconds needs a number >= 0, not '" + v + "'";
        return std::nullopt;
      }
      o.seconds = s;
    } else if (a == "--until") {
      if (!value(v)) return std::nullopt;
      o.until.push_back(v);
    } else if (a == "--fixed-step") {
      double s = 0;
      if (!value(v)) return std::nullopt;
      // Zero is refused because a step above zero is what makes the run choose the manual clock.
      if (!ParseDouble(v, s) || s <= 0 || s > 10) {
        error = "--fixed-step needs a number of seconds in (0, 10], not '" + v + "'";
        return std::nullopt;
      }
      o.fixedStep = s;
    } else if (a == "--log-level") {
      if (!value(o.logLevel)) return std::nullopt;
    } else if (a == "--input") {
      if (!value(o.inputScript)) return std::nullopt;
    } else if (a == "--device") {
      if (!value(v)) return std::nullopt;
      // Empty text has no '=', so the first test settles it and front() is never called on an
      // empty string. "KEY=" passes with an empty value.
      if (v.find('=') == std::string::npos || v.front() == '=') {
        error = "--device needs KEY=VALUE, not '" + v + "'";
        return std::nullopt;
      }
      o.deviceOverrides.push_back(v);
    } else if (a == "--capture") {
      if (!value(o.capture)) return std::nullopt;
      if (o.capture.empty()) {
        error = "--capture needs a file name";
        return std::nullopt;
      }
    } else if (a == "--capture-size") {
      if (!value(v)) return std::nullopt;
      const auto x = v.find('x');
      long w = 0, h = 0;
      // Splits at the first x: "1280x720" gives 1280 and 720, while "1x2x3" leaves "2x3", which
      // ParseLong refuses. The upper bound also keeps the casts to int below in range.
      if (x == std::string::npos || !ParseLong(v.substr(0, x), w) || !ParseLong(v.substr(x + 1), h) || w < 1 ||
          h < 1 || w > kMaxCaptureSide || h > kMaxCaptureSide) {
        error = "--capture-size needs WxH with sides 1.." + std::to_string(kMaxCaptureSide) + ", not '" + v + "'";
        return std::nullopt;
      }
      o.captureWidth = static_cast<int>(w);
      o.captureHeight = static_cast<int>(h);
    } else {
      error = "unknown option '" + a + "'";
      return std::nullopt;
    }
  }
  // Help returns before the required options are checked, so it works alone, but a faulty argument
  // anywhere still wins.
  if (o.help) return o;
  if (o.captureWidth > 0 && o.capture.empty()) {
    error = "--capture-size needs --capture";
    return std::nullopt;
  }
  // A folder given as an empty string counts as missing too.
  if (o.packageFolder.empty()) {
    error = "--package is required";
    return std::nullopt;
  }
  if (o.dataFolder.empty()) {
    error = "--data is required";
    return std::nullopt;
  }
  return o;
}

}  // namespace app
