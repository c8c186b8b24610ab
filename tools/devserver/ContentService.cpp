/*
 * Answers GET and HEAD requests for the files below one folder, whole or in byte ranges. Register
 * must run first: it resolves the folder to root_ and gives the server a handler that calls Serve.
 * Serve turns the URL path into a path under the root, opens the file, checks what was opened, and
 * lets ResolveRanges choose between a 200, 206 or 416 reply. The body is a list of pieces, each
 * some text followed by a span of the open file, so no file content is read here.
 */
#include "tools/devserver/ContentService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <random>
#include <stdexcept>
#include <system_error>

#include "engine/assets/PathGuard.h"

namespace fs = std::filesystem;

namespace devserver {

namespace {

std::string ContentType(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".txt", "text/plain"},        {".json", "application/json"}, {".html", "text/html"},
      {".htm", "text/html"},         {".css", "text/css"},          {".js", "text/javascript"},
      {".xml", "application/xml"},   {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},         {".svg", "image/svg+xml"},
      {".lua", "text/plain"},        {".zip", "application/zip"},
  };
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // A dot counts only after the last slash, so "v1.2/readme" has no extension and gets the default
  // type.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = path.substr(dot);
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 may
    // have.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [e, t] : kTypes)
      if (ext == e) return t;
  }
  return "application/octet-stream";
}

// True when `p` is `root` or lies under it (both resolved).
bool Under(const fs::path& p, const fs::path& root) {
  // Compares whole path components, so /srv/www2 is not under /srv/www although the text begins
  // the same.
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (r->empty() && std::next(r) == root.end()) break;  // trailing separator
    if (q == p.end() || *r != *q) return false;
  }
  return true;
}

// The URL path below the prefix as a relative file path: "." and ".." segments applied,
// empty segments dropped, "index.html" for a folder. False when ".." climbs above the root.
bool RelativeFilePath(std::string_view urlPath, std::string& rel) {
  // "a/./b/../c.txt" gives "a/c.txt", and "a/b/.." gives "a/index.html", because a path ending in
  // "." or ".." names a folder.
  std::vector<std::string_view> segs;
  bool folder = urlPath.empty() || urlPath.back() == '/';
  size_t start = 0;
  while (start <= urlPath.size()) {
    size_t end = urlPath.find('/', start);
    if (end == std::string_view::npos) end = urlPath.size();
    std::string_view seg = urlPath.substr(start, end - start);
    if (seg == "..") {
      if (segs.empty()) return false;
      segs.pop_back();
      folder = end == urlPath.size() ? true : folder;
    } else if (seg == ".") {
      folder = end == urlPath.size() ? true : folder;
    } else if (!seg.empty()) {
      segs.push_back(seg);
    }
    start = end + 1;
  }
  rel.clear();
  for (auto s : segs) rel += std::string(s) + "/";
  if (folder) {
    rel += "index.html";
  } else if (!rel.empty()) {
    rel.pop_back();
  }
  return true;
}

// Digits are checked first because from_chars would take a minus sign. A number too large for
// int64_t becomes the maximum instead of failing, so a huge range end simply lies past the end of
// the file.
bool ParseNumber(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec == std::errc::result_out_of_range) out = std::numeric_limits<int64_t>::max();
  else if (ec != std::errc() || p != s.data() + s.size()) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string NewBoundary() {
  static const char* kHex = "0123456789abcdef";
  // One generator per thread, so concurrent requests need no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string b = "devserver-";
  uint64_t v = rng();
  for (int i = 0; i < 16; ++i, v >>= 4) b.push_back(kHex[v & 15]);
  return b;
}

std::string RangeText(int64_t from, int64_t to, int64_t size) {
  return "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size);
}

}  // namespace

// Fills ranges with inclusive byte positions, sorted and without overlap. A malformed header
// yields WholeFile, as if none was sent. For 1000 bytes, "bytes=0-99,50-199,-100" becomes 0-199
// and 900-999.
RangeOutcome ResolveRanges(std::string_view header, int64_t size, std::vector<std::pair<int64_t, int64_t>>& ranges) {
  ranges.clear();
  header = Trim(header);
  if (header.size() < 6) return RangeOutcome::WholeFile;
  std::string unit(header.substr(0, 6));
  for (auto& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (unit != "bytes=") return RangeOutcome::WholeFile;
  header.remove_prefix(6);
  size_t specs = 0;
  // Set once a well-formed range is seen. It tells a list of nothing but commas (whole file) from
  // ranges that all miss the file (unsatisfiable).
  bool any = false;
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = header.find(',', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view spec = Trim(header.substr(start, end - start));
    start = end + 1;
    if (spec.empty()) continue;  // empty list elements are allowed
    // Counted before merging, so overlapping ranges use up the limit too.
    if (++specs > ContentService::kMaxRanges) return RangeOutcome::WholeFile;
    size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return RangeOutcome::WholeFile;
    std::string_view first = spec.substr(0, dash), last = spec.substr(dash + 1);
    int64_t from = 0, to = 0;
    if (first.empty()) {
      if (!ParseNumber(last, to)) return RangeOutcome::WholeFile;  // "-n": the last n bytes
      any = true;
      if (to == 0 || size == 0) continue;
      // A suffix longer than the file is cut to it: "-500" of 100 bytes is 0-99.
      ranges.emplace_back(size - std::min(to, size), size - 1);
      continue;
    }
    if (!ParseNumber(first, from)) return RangeOutcome::WholeFile;
    if (last.empty()) {
      to = std::numeric_limits<int64_t>::max();
    } else if (!ParseNumber(last, to) || to < from) {
      return RangeOutcome::WholeFile;
    }
    any = true;
    if (from >= size) continue;  // not satisfiable, others may be
    ranges.emplace_back(from, std::min(to, size - 1));
  }
  if (!any) return RangeOutcome::WholeFile;
  if (ranges.empty()) return RangeOutcome::Unsatisfiable;
  // Sorted by start, each range need only be compared with the last merged one.
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int64_t, int64_t>> merged;
  for (const auto& r : ranges) {
    // The + 1 joins ranges that merely touch: 0-9 and 10-19 become 0-19.
    if (!merged.empty() && r.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  ranges = std::move(merged);
  return RangeOutcome::Satisfiable;
}

ContentService::ContentService(std::string folder, std::string prefix)
    : folder_(std::move(folder)), prefix_(std::move(prefix)) {}

void ContentService::Register(DevServer& server) {
  std::error_code ec;
  root_ = fs::canonical(folder_, ec);
  if (ec || !fs::is_directory(root_, ec)) throw std::runtime_error("content folder not found: " + folder_);
  // The handler captures this, so the service must outlive the server's use of it and stay at the
  // same address.
  server.Handle(prefix_, [this](const HttpRequest& request, HttpReply& reply) { Serve(request, reply); });
}

void ContentService::Serve(const HttpRequest& request, HttpReply& reply) const {
  if (request.method != "GET" && request.method != "HEAD") {
    reply.SetText(405, "Method Not Allowed\n");
    reply.headers.emplace_back("Allow", "GET, HEAD");
    return;
  }
  // The clamp keeps substr from throwing when the path is shorter than the prefix.
  std::string_view below = std::string_view(request.path).substr(std::min(prefix_.size(), request.path.size()));
  std::string rel;
  if (!RelativeFilePath(below, rel) || !engine::IsSafeRelativePath(rel)) {
    reply.SetText(400, "Bad Request\n");
    return;
  }
  // Symbolic links are resolved: what they lead to must lie under the root as well.
  auto joined = engine::SafeJoin(root_, rel);
  if (!joined) {
    reply.SetText(404, "Not Found\n");
    return;
  }
  int fd = ::open(joined->c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // Type and size are taken from the open descriptor, not the path, so they describe the file that
  // will be sent. A folder named without its trailing slash ends here as a 404.
  bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (usable) {
    // What was opened is checked again, so a link swapped in after the check above is refused.
    std::error_code ec;
    fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    usable = ec || Under(opened, root_);
  }
  if (!usable) {
    // Closed by hand, as no OpenFile has received the descriptor yet.
    if (fd >= 0) ::close(fd);
    reply.SetText(404, "Not Found\n");
    return;
  }
  const int64_t size = st.st_size;
  reply.file = std::make_shared<OpenFile>(fd, size);
  const std::string type = ContentType(rel);
  reply.headers.emplace_back("Accept-Ranges", "bytes");

  std::vector<std::pair<int64_t, int64_t>> ranges;
  auto range = request.header("range");
  RangeOutcome outcome = range ? ResolveRanges(*range, size, ranges) : RangeOutcome::WholeFile;
  if (outcome == RangeOutcome::Unsatisfiable) {
    reply.SetText(416, "Range Not Satisfiable\n");
    // The form with "*" tells the client the real size, so it can ask again.
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  if (outcome == RangeOutcome::WholeFile) {
    reply.status = 200;
    reply.headers.emplace_back("Content-Type", type);
    reply.body.push_back(BodyPiece{"", 0, size});
    return;
  }
  reply.status = 206;
  // Tested after merging: "bytes=0-9,10-19" gets a plain reply with 0-19, not a multipart one.
  if (ranges.size() == 1) {
    auto [from, to] = ranges.front();
    reply.headers.emplace_back("Content-Type", type);
    reply.headers.emplace_back("Content-Range", RangeText(from, to, size));
    reply.body.push_back(BodyPiece{"", from, to - from + 1});
    return;
  }
  // Parts are streamed from the file one after the other; only their headers are built here.
  const std::string boundary = NewBoundary();
  reply.headers.emplace_back("Content-Type", "multipart/byteranges; boundary=" + boundary);
  for (size_t i = 0; i < ranges.size(); ++i) {
    auto [from, to] = ranges[i];
    // The line break before a later delimiter belongs to the delimiter, not to the preceding
    // part's data; the first part needs none.
    std::string head = (i ? "\r\n--" : "--") + boundary + "\r\nContent-Type: " + type +
                       "\r\nContent-Range: " + RangeText(from, to, size) + "\r\n\r\n";
    reply.body.push_back(BodyPiece{std::move(head), from, to - from + 1});
  }
  // Text only: the file span of the closing delimiter has length zero.
  reply.body.push_back(BodyPiece{"\r\n--" + boundary + "--\r\n", 0, 0});
}

}  // namespace devserver
