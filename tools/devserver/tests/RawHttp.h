#pragma once
// A raw loopback HTTP client for the server tests: exact bytes out, every byte in, so that
// pipelining, slow peers and malformed requests can be driven. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rawhttp {

using Clock = std::chrono::steady_clock;

inline int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Waits up to `ms` for the peer to send something or close. Returns false on time-out;
// appends what arrived and sets *closed when the peer closed.
inline bool ReadSome(int fd, std::string& out, int ms, bool* closed) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char buf[65536];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  if (n <= 0) {
    *closed = true;
    return true;
  }
  out.append(buf, static_cast<size_t>(n));
  return true;
}

// Everything the peer sends until it closes, or until the deadline.
inline std::string ReadUntilClosed(int fd, std::chrono::milliseconds limit, bool* closedOut = nullptr) {
  std::string out;
  bool closed = false;
  auto deadline = Clock::now() + limit;
  while (!closed) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !ReadSome(fd, out, static_cast<int>(left), &closed)) break;
  }
  if (closedOut) *closedOut = closed;
  return out;
}

// Sends one request (or several) on a new connection and returns all bytes of the reply.
inline std::string Exchange(int port, std::string_view request, bool* closed = nullptr) {
  int fd = Connect(port);
  if (fd < 0) return {};
  SendAll(fd, request);
  std::string out = ReadUntilClosed(fd, std::chrono::seconds(10), closed);
  ::close(fd);
  return out;
}

struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string header(const std::string& lower) const {
    auto it = headers.find(lower);
    return it == headers.end() ? std::string() : it->second;
  }
};

// Splits a byte stream into responses framed by Content-Length (no body when absent).
// `headOnly` marks replies to HEAD, whose Content-Length announces a body that is not sent.
inline std::vector<Response> Parse(std::string_view data, bool headOnly = false) {
  std::vector<Response> out;
  while (!data.empty()) {
    size_t end = data.find("\r\n\r\n");
    if (end == std::string_view::npos) break;
    std::string_view head = data.substr(0, end);
    data.remove_prefix(end + 4);
    Response r;
    size_t lineEnd = head.find("\r\n");
    std::string_view status = head.substr(0, lineEnd);
    if (status.size() >= 12) r.status = std::stoi(std::string(status.substr(9, 3)));
    while (lineEnd != std::string_view::npos) {
      head.remove_prefix(lineEnd + 2);
      lineEnd = head.find("\r\n");
      std::string_view line = head.substr(0, lineEnd);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name(line.substr(0, colon));
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      r.headers[name] = std::string(value);
    }
    size_t length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
    if (headOnly) length = 0;
    if (length > data.size()) length = data.size();
    r.body = std::string(data.substr(0, length));
    data.remove_prefix(length);
    out.push_back(std::move(r));
  }
  return out;
}

// The parts of a multipart/byteranges body: (Content-Range, data) in order.
inline std::vector<std::pair<std::string, std::string>> Parts(const Response& r) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::string type = r.header("content-type");
  size_t at = type.find("boundary=");
  if (at == std::string::npos) return parts;
  std::string delim = "--" + type.substr(at + 9);
  std::string_view body = r.body;
  size_t pos = body.find(delim);
  while (pos != std::string_view::npos) {
    pos += delim.size();
    if (body.substr(pos, 2) == "--") break;
    size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string_view::npos) break;
    std::string_view head = body.substr(pos, headEnd - pos);
    std::string range;
    if (size_t cr = head.find("Content-Range: "); cr != std::string_view::npos) {
      range = std::string(head.substr(cr + 15, head.find("\r\n", cr) - cr - 15));
    }
    size_t dataStart = headEnd + 4;
    size_t next = body.find("\r\n" + delim, dataStart);
    if (next == std::string_view::npos) break;
    parts.emplace_back(range, std::string(body.substr(dataStart, next - dataStart)));
    pos = next + 2;
  }
  return parts;
}

}  // namespace rawhttp
