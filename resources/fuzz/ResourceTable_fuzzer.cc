// libFuzzer program: clang++ -fsanitize=fuzzer,address (see CMakeLists.txt beside this file).
#include "resources/fuzz/ResourceTableFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return resfuzz::ResourceTable(data, size); }
