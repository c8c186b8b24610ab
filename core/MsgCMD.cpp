/*
 * Expands the command list into one constant table, kept in declaration order, that All exposes
 * and ValueOf searches by exact, case-sensitive name.
 */
#include "core/MsgCMD.h"

namespace {
constexpr MsgCMD::Entry kEntries[] = {
#define GAMECORE_MSGCMD_ENTRY(name, value) {#name, value},
    GAMECORE_MSGCMD_LIST(GAMECORE_MSGCMD_ENTRY)
#undef GAMECORE_MSGCMD_ENTRY
};
}  // namespace

std::span<const MsgCMD::Entry> MsgCMD::All() { return kEntries; }

std::optional<int32_t> MsgCMD::ValueOf(std::string_view name) {
  for (const auto& e : kEntries)
    if (e.name == name) return e.value;
  return std::nullopt;
}
