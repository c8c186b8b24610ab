// contentpack --source DIR --description FILE [--package-data DIR] [--streaming DIR]
//             [--server DIR] [--key 0xKEY]
// Exit status: 0 done (or --help), 2 usage error (usage on standard error), 1 the build
// failed (one line on standard error).
#include <cstdio>
#include <exception>
#include <string>

#include "tools/contentpack/ContentPack.h"

namespace {

const char kUsage[] =
    "usage: contentpack --source DIR --description FILE [--package-data DIR] [--streaming DIR] "
    "[--server DIR] [--key 0xKEY]\n"
    "  --source DIR        content source folder\n"
    "  --description FILE  build description (JSON), relative to the source folder unless absolute\n"
    "  --package-data DIR  where builtin.bundle goes\n"
    "  --streaming DIR     where the bundles shipped in the package go\n"
    "  --server DIR        the content server's folder\n"
    "  --key KEY           key of the scrambled code bundles (overrides \"scrambleKey\")\n"
    "  -h, --help          show this help\n";

}  // namespace

int main(int argc, char** argv) {
  contentpack::Options o;
  auto usage = [] {
    std::fputs(kUsage, stderr);
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    std::string v = argv[++i];
    if (a == "--source") o.source = v;
    else if (a == "--description") o.description = v;
    else if (a == "--package-data") o.packageData = v;
    else if (a == "--streaming") o.streaming = v;
    else if (a == "--server") o.server = v;
    else if (a == "--key") {
      if (!contentpack::ParseScrambleKey(v, &o.scrambleKey)) return usage();
      o.keyGiven = true;
    } else return usage();
  }
  if (o.source.empty() || o.description.empty()) return usage();
  try {
    size_t n = contentpack::Run(o);
    std::printf("contentpack: %zu files written\n", n);
    return 0;
  } catch (const std::exception& e) {
    // One line, whatever the message holds (names from the description may carry newlines).
    std::string m = e.what();
    for (char& c : m)
      if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "contentpack: %s\n", m.c_str());
    return 1;
  }
}
