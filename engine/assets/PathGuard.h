#pragma once
// The one guard for relative paths that come from outside (build descriptions, file lists,
// server replies) before anything is written or deleted under a root folder. It refuses
// empty names, absolute paths, "." and ".." segments, empty segments, backslashes, NUL,
// drive prefixes ("C:") and any path whose joined form (symbolic links resolved as far as
// they exist) leaves the root.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// True when rel is an acceptable relative path ("a/b/c.ab"); *why says what is wrong.
bool IsSafeRelativePath(std::string_view rel, std::string* why = nullptr);

// root / rel when rel is safe and the result stays under root; nullopt otherwise.
std::optional<std::filesystem::path> SafeJoin(const std::filesystem::path& root, std::string_view rel,
                                              std::string* why = nullptr);

}  // namespace engine
