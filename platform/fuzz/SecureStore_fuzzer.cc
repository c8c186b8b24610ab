// libFuzzer program (see cmake/Fuzz.cmake).
#include "platform/fuzz/SecureStoreFuzz.h"

// SealedFile writes to the persistent folder, so a scratch one must be set first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  securefuzz::UseScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return securefuzz::SealedFile(data, size); }
