// contentpack --source DIR --description FILE [--package-data DIR] [--streaming DIR]
//             [--server DIR] [--key 0xKEY]
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/contentpack/ContentPack.h"

int main(int argc, char** argv) {
  contentpack::Options o;
  auto usage = [] {
    std::fprintf(stderr,
                 "usage: contentpack --source DIR --description FILE [--package-data DIR] [--streaming DIR] "
                 "[--server DIR] [--key 0xKEY]\n");
    return 2;
  };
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
      try {
        size_t used = 0;
        unsigned long long k = std::stoull(v, &used, 0);
        if (used != v.size() || k > 0xFFFFFFFFull) return usage();
        o.scrambleKey = static_cast<uint32_t>(k);
        o.keyGiven = true;
      } catch (const std::exception&) {
        return usage();
      }
    } else return usage();
  }
  if (o.source.empty() || o.description.empty()) return usage();
  try {
    size_t n = contentpack::Run(o);
    std::printf("contentpack: %zu files written\n", n);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "contentpack: %s\n", e.what());
    return 1;
  }
}
