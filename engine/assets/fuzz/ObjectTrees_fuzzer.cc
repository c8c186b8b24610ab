// libFuzzer program (see cmake/Fuzz.cmake).
#include "engine/assets/fuzz/AssetsFuzz.h"
#include "engine/render/RenderTypes.h"

// Registration sits here because libFuzzer calls this once before the first input, not for every
// input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::RegisterRenderTypes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return assetfuzz::ObjectTrees(data, size); }
