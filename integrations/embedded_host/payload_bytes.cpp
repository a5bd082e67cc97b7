// Base64 texts of the bytes in bus payloads, through libsodium's codec.
#include "integrations/embedded_host/payload_bytes.hpp"

#include <sodium.h>

#include <stdexcept>

namespace integrations::embedded_host {

namespace {
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
}  // namespace

std::string base64_text(const std::vector<std::uint8_t>& bytes) {
  // The encoded length counts the terminating zero, so three bytes ask for 5 characters and leave
  // 4 after the resize.
  std::string text(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
  text.resize(text.size() - 1);  // the codec writes a terminating zero
  return text;
}

std::vector<std::uint8_t> bytes_of_base64(const std::string& text) {
  // Four characters carry three bytes; the extra 3 cover the remainder the division drops, so 8
  // characters get room for 9 bytes.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the codec stops at the first character it cannot use and still reports
  // success. Comparing that pointer with the text's end is what refuses trailing characters.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, kVariant) != 0 ||
      end != text.data() + text.size()) {
    throw std::invalid_argument("not a base64 text");
  }
  bytes.resize(length);
  return bytes;
}

Value with_bytes_as_base64(Value payload) {
  replace_bytes_with_base64(payload);
  return payload;
}

void replace_bytes_with_base64(Value& payload) {
  if (payload.is_binary()) {
    payload = base64_text(payload.get_binary());
  } else if (payload.is_structured()) {
    for (auto& entry : payload) replace_bytes_with_base64(entry);
  }
}

}  // namespace integrations::embedded_host
