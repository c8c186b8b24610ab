#pragma once
// UTF-16 views of the UTF-8 texts the host keeps: lengths and indexes of the scripts and of
// the localised texts count UTF-16 code units.
#include <string>
#include <string_view>

namespace GameUtils {

// The UTF-16 code units of a UTF-8 text (an invalid byte becomes U+FFFD).
std::u16string ToUtf16(std::string_view s);
// UTF-8 of UTF-16 code units; a lone surrogate becomes U+FFFD.
std::string FromUtf16(std::u16string_view s);

}  // namespace GameUtils
