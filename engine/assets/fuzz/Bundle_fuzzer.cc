// libFuzzer program (see cmake/Fuzz.cmake).
#include "engine/assets/fuzz/AssetsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return assetfuzz::Bundle(data, size); }
