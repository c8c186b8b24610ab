// libFuzzer program (see cmake/Fuzz.cmake).
#include "shell/login/fuzz/ServerListFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return shellfuzz::ServerList(data, size); }
