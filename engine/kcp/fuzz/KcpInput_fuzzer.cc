// libFuzzer program (see cmake/Fuzz.cmake).
#include "engine/kcp/fuzz/KcpFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return kcpfuzz::DatagramStream(data, size); }
