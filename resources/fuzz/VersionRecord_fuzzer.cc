// libFuzzer program (see cmake/Fuzz.cmake).
#include "resources/fuzz/UpdateFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return resfuzz::VersionRecord(data, size); }
