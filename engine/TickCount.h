#pragma once

#include <cstdint>

// Millisecond tick counter from the steady clock, truncated to 32 bits: it
// wraps every 49.7 days, so durations are taken as unsigned differences.
uint32_t GetTickCount32();

// Shifts the counter by a fixed amount, so that tests can put a wrap-around
// in the middle of a check.
void SetTickCountBias(uint32_t bias);
