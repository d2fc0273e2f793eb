/*
 * Derives a 32-bit millisecond tick from the steady clock plus a shared bias. The addition wraps
 * modulo 2^32, so a bias near the top brings the wrap-around early.
 */
#include "TickCount.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<uint32_t> g_bias{0};
}

uint32_t GetTickCount32() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms)) + g_bias.load(std::memory_order_relaxed);
}

void SetTickCountBias(uint32_t bias) { g_bias.store(bias, std::memory_order_relaxed); }
