// libFuzzer program: clang++ -fsanitize=fuzzer,address (see CMakeLists.txt beside this file).
#include "net/fuzz/BattleReplayFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return battlefuzz::ReplayRecord(data, size); }
