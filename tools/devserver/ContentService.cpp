#include "tools/devserver/ContentService.h"

#include <httplib.h>

#include <stdexcept>

namespace devserver {

ContentService::ContentService(std::string folder, std::string prefix)
    : folder_(std::move(folder)), prefix_(std::move(prefix)) {}

void ContentService::Register(httplib::Server& server) {
  // The mount point refuses paths that climb out of the folder ("..") and honours ranges.
  if (!server.set_mount_point(prefix_, folder_)) {
    throw std::runtime_error("content folder not found: " + folder_);
  }
}

}  // namespace devserver
