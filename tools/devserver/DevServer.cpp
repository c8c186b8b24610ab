#include "tools/devserver/DevServer.h"

#include <httplib.h>

#include <mutex>

namespace devserver {

namespace {
std::mutex logMu;
}

std::string RequestLogLine(const std::string& method, const std::string& path, int status, size_t bytes) {
  std::string p = path.substr(0, path.find('?'));
  return method + " " + p + " " + std::to_string(status) + " " + std::to_string(bytes);
}

DevServer::DevServer(std::ostream& log) : server_(std::make_unique<httplib::Server>()), log_(log) {
  server_->set_keep_alive_timeout(2);
  server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    std::lock_guard<std::mutex> lock(logMu);
    log_ << RequestLogLine(req.method, req.path, res.status, res.body.size()) << std::endl;
  });
}

DevServer::~DevServer() { Stop(); }

void DevServer::Add(std::unique_ptr<DevService> service) {
  service->Register(*server_);
  services_.push_back(std::move(service));
}

int DevServer::Bind(int port) {
  if (port < 0 || port > 65535) return -1;
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  return port_;
}

bool DevServer::Run() { return port_ > 0 && server_->listen_after_bind(); }

void DevServer::Stop() {
  if (server_) server_->stop();
}

}  // namespace devserver
