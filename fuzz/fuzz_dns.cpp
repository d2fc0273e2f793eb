// A DNS reply datagram into the answer text of the DNS check.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "DnsText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint16_t id = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
  try {
    std::string text = DnsAnswerText(data, size, id);
    // Each record gives at most a few lines; a tiny datagram cannot grow into a huge text.
    if (text.size() > 64 * size + 1024) __builtin_trap();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
