// libFuzzer program (see cmake/Fuzz.cmake).
#include "engine/runtime/fuzz/RuntimeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return runtimefuzz::InputScript(data, size); }
