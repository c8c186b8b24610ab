/*
 * Splits separated text into lists and grids of strings or integers, creates folders and replaces
 * whole files on disk. Text is first cut into views by SplitAny; grid calls go through GridShape,
 * which settles rows and columns before a cell is copied or parsed. Results are built in a local
 * value and moved into the caller's list last, so a field that fails to parse leaves the old list
 * as it was.
 */
#include "core/ShareUtils.h"

#include <unistd.h>
#include <cstring>
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "engine/value/Value.h"

namespace {
bool IsSep(char c, const std::vector<char>& sep) { return std::find(sep.begin(), sep.end(), c) != sep.end(); }

// Fields split at any separator; empties dropped or kept.
std::vector<std::string_view> SplitAny(std::string_view s, const std::vector<char>& sep, bool dropEmpty) {
  // The views point into s, so its text must outlive the result. "a,,b" split at a comma gives a,
  // empty, b, or just a and b when empties are dropped.
  std::vector<std::string_view> out;
  size_t from = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || IsSep(s[i], sep)) {
      if (!dropEmpty || i > from) out.push_back(s.substr(from, i - from));
      from = i + 1;
    }
  }
  return out;
}

// Rows and columns of a grid text (see String2Array for the grid rules).
void GridShape(std::string_view str, const std::vector<char>& separator, std::vector<std::string_view>& cells,
               int32_t& rows, int32_t& cols) {
  if (separator.size() < 2) errors::IndexOutOfRange();
  const char fieldSep = separator[0];
  const char rowSep = separator[1];
  size_t firstRowEnd = str.find(rowSep);
  std::string_view firstRow = str.substr(0, firstRowEnd);
  // Empty fields count here, so the result is at least 1 and the division below cannot be by zero.
  cols = static_cast<int32_t>(SplitAny(firstRow, {fieldSep}, false).size());
  cells = SplitAny(str, {fieldSep, rowSep}, true);
  if (cells.size() > static_cast<size_t>(INT32_MAX)) errors::Overflow();
  // The row count is the single-precision quotient, truncated.
  const float q = static_cast<float>(cells.size()) / static_cast<float>(cols);
  // With "1,2;3,4;5" there are 5 cells and 2 columns, so 2.5 truncates to 2 rows and the callers
  // leave the fifth cell out.
  rows = checked::ToInt32(static_cast<double>(q));
  // A float holds every whole number exactly only up to 16777216, so a large count can round up:
  // 16777219 cells in one column become 16777220 rows, which would read past the last cell.
  if (static_cast<int64_t>(rows) * cols > static_cast<int64_t>(cells.size())) errors::IndexOutOfRange();
}
}  // namespace

void ShareUtils::Log(const std::string& message) { std::cout << message << std::endl; }
void ShareUtils::LogError(const std::string& message) { std::cout << message << std::endl; }

int32_t ShareUtils::ParseInt32(std::string_view field) {
  size_t b = 0, e = field.size();
  while (b < e && std::isspace(static_cast<unsigned char>(field[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(field[e - 1]))) --e;
  std::string_view t = field.substr(b, e - b);
  const bool plus = !t.empty() && t[0] == '+';
  // from_chars accepts a minus sign but not a plus, so the plus is taken off by hand.
  if (plus) t.remove_prefix(1);
  // One sign at most: "+-5" is not a number.
  if (t.empty() || t[0] == '+' || (plus && t[0] == '-') || (t[0] == '-' && t.size() == 1)) errors::Format();
  int32_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc::result_out_of_range) errors::Overflow("Value was either too large or too small for an Int32.");
  // from_chars stops at the first character it cannot use: "12x" yields 12 with ptr short of the
  // end, which is a format error.
  if (ec != std::errc() || ptr != t.data() + t.size()) errors::Format();
  return v;
}

void ShareUtils::String2Array(std::string_view str, const std::vector<char>& separator,
                              std::vector<std::string>& list) {
  if (str.empty()) return;
  // Text made only of separators is not empty, so it replaces the list with an empty one.
  std::vector<std::string> out;
  for (auto f : SplitAny(str, separator, true)) out.emplace_back(f);
  list = std::move(out);
}

void ShareUtils::String2Ints(std::string_view str, const std::vector<char>& separator, std::vector<int32_t>& list) {
  if (str.empty()) return;
  std::vector<int32_t> out;
  for (auto f : SplitAny(str, separator, true)) out.push_back(ParseInt32(f));
  list = std::move(out);
}

void ShareUtils::String2Array(std::string_view str, const std::vector<char>& separator, Grid<std::string>& list) {
  if (str.empty()) return;
  std::vector<std::string_view> cells;
  int32_t rows = 0, cols = 0;
  GridShape(str, separator, cells, rows, cols);
  Grid<std::string> g{rows, cols, {}};
  for (size_t i = 0; i < static_cast<size_t>(rows) * static_cast<size_t>(cols); ++i) g.cells.emplace_back(cells[i]);
  list = std::move(g);
}

void ShareUtils::String2Ints(std::string_view str, const std::vector<char>& separator, Grid<int32_t>& list) {
  if (str.empty()) return;
  std::vector<std::string_view> cells;
  int32_t rows = 0, cols = 0;
  GridShape(str, separator, cells, rows, cols);
  Grid<int32_t> g{rows, cols, {}};
  for (size_t i = 0; i < static_cast<size_t>(rows) * static_cast<size_t>(cols); ++i) g.cells.push_back(ParseInt32(cells[i]));
  list = std::move(g);
}

void ShareUtils::String2Ints(std::string_view str, const std::vector<char>& separator,
                             std::vector<std::vector<int32_t>>& list) {
  if (str.empty()) return;
  std::vector<std::string_view> cells;
  int32_t rows = 0, cols = 0;
  GridShape(str, separator, cells, rows, cols);
  std::vector<std::vector<int32_t>> out(static_cast<size_t>(rows));
  for (int32_t r = 0; r < rows; ++r) {
    // Cells lie row by row: with 3 columns, row 1 column 2 is cell 1 * 3 + 2 = 5.
    for (int32_t c = 0; c < cols; ++c)
      out[static_cast<size_t>(r)].push_back(ParseInt32(cells[static_cast<size_t>(r) * cols + c]));
  }
  list = std::move(out);
}

void ShareUtils::CheckDirectory(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // A bare name or an entry directly under the root has no folder to create; "a/b/c" and "a/b/"
  // both give a/b.
  if (slash == std::string::npos || slash == 0) return;
  std::filesystem::path dir(path.substr(0, slash));
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return;
  std::filesystem::create_directories(dir, ec);
  if (ec) errors::IO("Could not create folder '" + dir.string() + "': " + ec.message());
}

bool ShareUtils::WriteFileReplacing(const std::string& fullPath, std::string_view bytes, std::string* why, bool sync) {
  auto fail = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  std::error_code ec;
  const std::filesystem::path target(fullPath);
  // The error is not checked here: if the folder is still missing, the open below fails and
  // reports it.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  const std::string tmp = fullPath + ".tmp";
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + tmp + ": " + std::strerror(errno));
  const char* p = bytes.data();
  size_t left = bytes.size();
  bool ok = true;
  int err = 0;
  // write may take fewer bytes than asked, so the loop continues from where it stopped; a call
  // interrupted by a signal is repeated.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && sync && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  // close runs even after a failed write to release the descriptor; its own error counts only when
  // nothing failed earlier.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return fail("cannot write " + tmp + ": " + std::strerror(err));
  }
  if (::rename(tmp.c_str(), fullPath.c_str()) != 0) {
    // Saved before unlink, which may overwrite errno.
    err = errno;
    ::unlink(tmp.c_str());
    return fail("cannot replace " + fullPath + ": " + std::strerror(err));
  }
  return true;
}
