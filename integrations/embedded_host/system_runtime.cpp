// Random UUIDs, the clock and stack-trace texts for the embedded host.
#include "integrations/embedded_host/system_runtime.hpp"

#include <execinfo.h>
#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace integrations::embedded_host {

// sodium_init returns 0 the first time, 1 when the library is already set up and a negative number
// on failure, so building a second runtime does not raise.
SystemRuntime::SystemRuntime() {
  if (sodium_init() < 0) {
    throw std::runtime_error("libsodium could not be initialised");
  }
}

std::string SystemRuntime::uuid4() {
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A hyphen before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 digits: 32 digits and
    // 4 hyphens, the 36 reserved. Byte 6 drawn as 0xAB has become 0x4B and prints as "4b".
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

std::int64_t SystemRuntime::now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string SystemRuntime::stack_trace() {
  std::array<void*, 64> frames{};
  const int depth = backtrace(frames.data(), static_cast<int>(frames.size()));
  // The C library allocates the array and its texts as one block, so a single free of the array
  // releases them all.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames.data(), depth),
                                                       &std::free);
  std::string text = "Traceback (most recent call last):\n";
  if (!symbols) return text;
  // Runs from the outermost frame inwards, to agree with the heading. Beyond 64 frames the
  // outermost ones are missing.
  for (int i = depth - 1; i >= 1; --i) {  // frame 0 is this function
    text += "  ";
    text += symbols.get()[i];
    text += '\n';
  }
  return text;
}

}  // namespace integrations::embedded_host
