/*
 * XORs the caller's bytes with one process-wide key; restoring data needs the same key value that
 * was set when it was scrambled.
 */
#include "core/EncyptUtils.h"

#include <atomic>

namespace {
std::atomic<uint8_t> g_key{EncyptUtils::kDefaultKey};
}

void EncyptUtils::Encypt(std::vector<uint8_t>& targetData) {
  const uint8_t k = g_key.load(std::memory_order_relaxed);
  for (uint8_t& b : targetData) b ^= k;
}

uint8_t EncyptUtils::key() { return g_key.load(std::memory_order_relaxed); }
void EncyptUtils::SetKey(uint8_t k) { g_key.store(k, std::memory_order_relaxed); }
void EncyptUtils::ResetForTests() { g_key.store(kDefaultKey); }
