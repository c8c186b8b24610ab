// libFuzzer program: clang++ -fsanitize=fuzzer,address (see CMakeLists.txt beside this file).
#include "resources/fuzz/BundleFileListFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return resfuzz::BundleFileLists(data, size); }
