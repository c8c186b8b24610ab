/*
 * Checks a relative path in two stages: the first looks at its text alone, the second resolves the
 * joined path on disk and compares it with the root. The second stage is needed because text
 * cannot show where a symbolic link leads. Both report the first failure through why, if given,
 * and leave it untouched on success.
 */
#include "engine/assets/PathGuard.h"

#include <system_error>

namespace engine {

bool IsSafeRelativePath(std::string_view rel, std::string* why) {
  auto no = [&](const char* w) {
    if (why) *why = w;
    return false;
  };
  if (rel.empty()) return no("empty path");
  if (rel.find('\0') != std::string_view::npos) return no("NUL in path");
  if (rel.find('\\') != std::string_view::npos) return no("backslash in path");
  if (rel.front() == '/') return no("absolute path");
  if (rel.size() >= 2 && rel[1] == ':') return no("drive prefix");
  size_t start = 0;
  while (true) {
    size_t end = rel.find('/', start);
    // "a/b" yields "a" and then "b"; a trailing slash yields an empty last segment, which is
    // refused.
    std::string_view seg = rel.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (seg.empty()) return no("empty path segment");
    if (seg == "." || seg == "..") return no("dot segment in path");
    if (seg.find(':') != std::string_view::npos) return no("colon in path");
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative without the cast and be
    // refused as control characters.
    for (char c : seg)
      if (static_cast<unsigned char>(c) < 0x20) return no("control character in path");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::optional<std::filesystem::path> SafeJoin(const std::filesystem::path& root, std::string_view rel,
                                              std::string* why) {
  namespace fs = std::filesystem;
  if (!IsSafeRelativePath(rel, why)) return std::nullopt;
  std::error_code ec;
  fs::path base = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) {
    if (why) *why = "root cannot be resolved";
    return std::nullopt;
  }
  fs::path joined = base / fs::path(std::string(rel));
  // The weak form accepts a target that does not exist yet.
  fs::path resolved = fs::weakly_canonical(joined, ec);
  if (ec) {
    if (why) *why = "path cannot be resolved";
    return std::nullopt;
  }
  // Whole components are compared, because a string prefix test would place "/data/ab" inside
  // "/data/a".
  auto b = base.begin(), r = resolved.begin();
  for (; b != base.end(); ++b, ++r) {
    if (b->empty() && std::next(b) == base.end()) break;  // trailing separator of the root
    if (r == resolved.end() || *b != *r) {
      if (why) *why = "path leaves its root";
      return std::nullopt;
    }
  }
  return joined;
}

}  // namespace engine
