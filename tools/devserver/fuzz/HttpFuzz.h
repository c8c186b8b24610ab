#pragma once
// Fuzz entry point of the development server's request reader: the bytes up to the first blank
// line are a request head, as the connection loop hands it over. A head that is accepted must
// give an origin-form target, a path without control characters, lower-case header names, and
// a path that logs as one field. Used by the libFuzzer program beside this file and by the
// bounded random-input test.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/devserver/Http.h"

namespace devserverfuzz {

inline int RequestHead(const uint8_t* data, size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  head = head.substr(0, head.find("\r\n\r\n"));
  devserver::HttpRequest request;
  const int status = devserver::ParseRequestHead(head, request);
  if (status != 0) {
    if (status != 400 && status != 501 && status != 505) std::abort();
    return 0;
  }
  if (request.target.empty() || request.target.front() != '/') std::abort();
  for (unsigned char c : request.path)
    if (c < 0x20 || c == 0x7f) std::abort();
  for (const auto& [name, value] : request.headers) {
    for (unsigned char c : name)
      if (std::tolower(c) != c) std::abort();
    (void)request.header(name);
  }
  for (unsigned char c : devserver::EscapeForLog(request.path))
    if (c <= 0x20 || c >= 0x7f || c == '?') std::abort();
  return 0;
}

}  // namespace devserverfuzz
