// The POST body encoder on arbitrary form text.
#include <cstdint>
#include <string>

#include "HttpText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string body = EncodePostBody(text);
  // Each byte grows to at most three ("%XX"); line breaks become single "&".
  if (body.size() > 3 * text.size()) __builtin_trap();
  return 0;
}
