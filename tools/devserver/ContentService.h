#pragma once
// Serves a content folder (version files, file lists, bundles) over HTTP GET and HEAD, with
// byte ranges, under a URL prefix.
#include <string>

#include "tools/devserver/DevServer.h"

namespace devserver {

class ContentService : public DevService {
 public:
  ContentService(std::string folder, std::string prefix = "/");
  std::string name() const override { return "content"; }
  void Register(httplib::Server& server) override;

 private:
  std::string folder_;
  std::string prefix_;
};

}  // namespace devserver
