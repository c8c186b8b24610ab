#pragma once
// Serves a content folder (version files, file lists, bundles) over HTTP GET and HEAD, with
// byte ranges, under a URL prefix. Only regular files whose resolved path lies under the
// resolved folder are served; file bodies are streamed from the open file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/devserver/DevServer.h"

namespace devserver {

class ContentService : public DevService {
 public:
  ContentService(std::string folder, std::string prefix = "/");
  std::string name() const override { return "content"; }
  // Throws std::runtime_error when the folder does not exist.
  void Register(DevServer& server) override;

  // Ranges in one Range header beyond which the whole file is sent instead.
  static constexpr size_t kMaxRanges = 16;

 private:
  void Serve(const HttpRequest& request, HttpReply& reply) const;

  std::string folder_;
  std::string prefix_;
  std::filesystem::path root_;  // the folder, resolved
};

// The outcome of a Range header against a file of `size` bytes.
enum class RangeOutcome { WholeFile, Satisfiable, Unsatisfiable };
// Satisfiable: `ranges` holds the inclusive byte ranges, sorted, overlapping and adjacent ones
// merged. A header that is not a byte range, is malformed or holds more than kMaxRanges
// ranges gives WholeFile.
RangeOutcome ResolveRanges(std::string_view header, int64_t size, std::vector<std::pair<int64_t, int64_t>>& ranges);

}  // namespace devserver
