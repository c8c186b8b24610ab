#pragma once
// Heap allocations made by this program so far, counted by the replaced global operator new of
// engine_alloc_counter (link that library into the test or benchmark program; every form of
// operator new counts, from any thread).
#include <cstdint>

namespace engine::testing {

uint64_t AllocationCount();

}  // namespace engine::testing
