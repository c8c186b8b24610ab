// libFuzzer program: clang++ -fsanitize=fuzzer,address (see CMakeLists.txt beside this file).
#include "net/fuzz/NetFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return netfuzz::FrameStream(data, size); }
