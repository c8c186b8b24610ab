// libFuzzer program (see cmake/Fuzz.cmake).
#include "shell/login/fuzz/LoginReplyFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return shellfuzz::LoginReply(data, size); }
