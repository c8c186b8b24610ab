// libFuzzer program: clang++ -fsanitize=fuzzer,address (see CMakeLists.txt beside this file).
#include "core/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return corefuzz::WordFilter(data, size); }
