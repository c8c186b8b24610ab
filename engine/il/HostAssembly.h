#pragma once
// The host-binding assembly (engine/il/cs), compiled at build time and embedded here with
// its debug symbols.
#include <cstddef>

namespace engine::il {
extern const unsigned char kHostAssembly[];
extern const std::size_t kHostAssemblySize;
extern const unsigned char kHostAssemblySymbols[];
extern const std::size_t kHostAssemblySymbolsSize;
}  // namespace engine::il
