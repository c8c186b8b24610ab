// libFuzzer program (see cmake/Fuzz.cmake).
#include "tools/devserver/fuzz/HttpFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return devserverfuzz::RequestHead(data, size); }
