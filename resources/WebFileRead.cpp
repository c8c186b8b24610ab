#include "resources/WebFileRead.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/runtime/Application.h"
#include "engine/web/WebDriver.h"
#include "engine/web/WebRequest.h"

namespace fs = std::filesystem;

namespace {

constexpr double kDefaultBound = 10.0;
// Get loads the bound once before its loop, so a change made during a read applies from the next
// one.
std::atomic<double> g_bound{kDefaultBound};

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The path with symbolic links resolved as far as they exist.
fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
  // When resolving fails, "." and ".." are still folded as text, because Under compares path
  // parts.
  if (ec) return fs::absolute(p).lexically_normal();
  return r;
}

// Compares whole path parts: with root /data, /data/a/b gives "a/b" and passes, while /database/x
// gives "../database/x" and fails. The root itself gives "." and passes here, but is_regular_file
// turns it down later.
bool Under(const fs::path& path, const std::string& root) {
  if (root.empty()) return false;
  fs::path r = Resolved(root);
  auto rel = path.lexically_relative(r);
  if (rel.empty()) return false;
  auto first = rel.begin();
  return first != rel.end() && *first != "..";
}

WebFileReadResult ReadLocal(const std::string& pathText) {
  WebFileReadResult res;
  // System file calls end a path at a zero byte, so such text would open another name than the one
  // checked.
  if (pathText.find('\0') != std::string::npos) {
    res.error = "Cannot connect to destination host";
    return res;
  }
  fs::path p = Resolved(pathText);
  if (!Under(p, engine::Application::dataPath()) && !Under(p, engine::Application::streamingAssetsPath()) &&
      !Under(p, engine::Application::persistentDataPath())) {
    res.error = "Access to the path is denied: " + pathText;
    return res;
  }
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) {
    res.error = "Cannot connect to destination host";
    return res;
  }
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    res.error = "Cannot connect to destination host";
    return res;
  }
  res.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    res.body.clear();
    res.error = "Cannot read " + pathText;
    return res;
  }
  res.ok = true;
  return res;
}

}  // namespace

double WebFileRead::WaitBound() { return g_bound.load(); }
void WebFileRead::SetWaitBound(double seconds) { g_bound.store(seconds); }
void WebFileRead::ResetForTests() { g_bound.store(kDefaultBound); }

WebFileReadResult WebFileRead::Get(const std::string& url) {
  if (StartsWith(url, "file://")) return ReadLocal(url.substr(7));
  if (url.find("://") == std::string::npos) return ReadLocal(url);

  WebFileReadResult res;
  auto req = engine::WebRequest::Get(url);
  try {
    req->SendWebRequest();
  } catch (const std::exception& e) {
    res.error = e.what();
    return res;
  }
  auto& driver = engine::WebDriver::Instance();
  const double start = driver.Now();
  const double bound = WaitBound();
  while (!req->isDone()) {
    driver.Tick();
    // Tested before the bound, so a reply completed by this Tick counts even when time is up. Even
    // a bound of 0 gives the request one Tick.
    if (req->isDone()) break;
    if (driver.Now() - start >= bound) {
      req->Abort();
      res.error = "Request timeout";
      return res;
    }
    driver.Wait(10);
  }
  if (req->result() != engine::WebResult::Success) {
    res.error = req->error().empty() ? std::string(engine::WebResultName(req->result())) : req->error();
    return res;
  }
  res.ok = true;
  res.body = req->data();
  return res;
}
