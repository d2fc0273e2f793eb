// Replies of a SOCKS proxy at each step of the three hand-shakes.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "SocksClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    // The first byte picks the hand-shake step, and its top bit is the second argument of the
    // method check. Only std::runtime_error is caught, so any other exception ends the run.
    switch (data[0] % 5) {
      case 0: CheckSocks4Reply(reply); break;
      case 1: CheckSocks5MethodChoice(reply, data[0] & 0x80); break;
      case 2: CheckSocks5AuthReply(reply); break;
      case 3: {
        const std::size_t need = Socks5ReplyLength(reply);
        // A reply shorter than the length it announces is not checked.
        if (need <= reply.size()) CheckSocks5Reply(reply.substr(0, need));
        break;
      }
      case 4: CheckSocks5Reply(reply); break;
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
