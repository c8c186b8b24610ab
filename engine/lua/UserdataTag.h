#pragma once
// Identity of the full userdata this layer makes. A script can give any userdata one of our
// metatables (debug.setmetatable(newproxy(false), mt)) or put one in place of a closure's
// upvalue (debug.setupvalue), so a matching metatable alone does not prove what the memory
// holds. Every payload therefore starts with a tag word of its kind, and a userdata is taken
// as ours only when its size is exactly the payload's and its tag matches. Finalisers clear
// the tag before they destroy the payload, so a later call with the dead value is refused.
#include <lua.hpp>

#include <cstdint>

namespace engine::lua {

// Tag words, one per payload kind (arbitrary, distinct, never 0).
namespace udtag {
constexpr uint64_t kBox = 0x4c7561426f780001ull;
constexpr uint64_t kCallback = 0x4c7561436200b002ull;
constexpr uint64_t kScriptRef = 0x4c7561537200c003ull;
constexpr uint64_t kIoString = 0x4c756149530d0004ull;
constexpr uint64_t kVector2 = 0x4c75615632000005ull;
constexpr uint64_t kVector3 = 0x4c75615633000006ull;
constexpr uint64_t kColor = 0x4c7561436c000007ull;
constexpr uint64_t kQuaternion = 0x4c75615175000008ull;
constexpr uint64_t kVector4 = 0x4c75615634000009ull;
constexpr uint64_t kDead = 0;
}  // namespace udtag

// The payload of the userdata at idx when it has T's size and tag (T's first member is
// `uint64_t tag`, T::kTag its value); null otherwise. The caller has checked the metatable.
template <class T>
T* TaggedPayload(lua_State* L, int idx) {
  if (lua_objlen(L, idx) != sizeof(T)) return nullptr;
  T* p = static_cast<T*>(lua_touserdata(L, idx));
  return p && p->tag == T::kTag ? p : nullptr;
}

}  // namespace engine::lua
