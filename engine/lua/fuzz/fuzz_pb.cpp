// libFuzzer target: "pb" decoding of arbitrary bytes.
#include <cstdint>
#include <cstdlib>

#include "engine/lua/fuzz/FuzzDrivers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine::lua;
  static LuaState state;  // closed at exit
  static bool opened = (state.openNativeModules(), true);
  (void)opened;
  static LuaFunction driver = fuzz::LoadDriver(state, fuzz::kPbDriver, "pb");
  try {
    fuzz::RunDriver(driver, std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const LuaError& e) {
    // Decoder errors are caught inside the driver; reaching here is a broken invariant.
    std::fprintf(stderr, "%s\n", e.what());
    std::abort();
  }
  lua_gc(state.L(), LUA_GCSTEP, 0);
  return 0;
}
