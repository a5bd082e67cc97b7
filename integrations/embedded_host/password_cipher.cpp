// Sealing and opening password values with libsodium, and reading the key from the settings.
#include "integrations/embedded_host/password_cipher.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace integrations::embedded_host {

namespace {

using connectors::host::ConnectorError;
using connectors::host::Value;

// The standard alphabet with padding. Encoding and decoding must use the same variant, and
// changing it would make stored values unreadable.
constexpr int base64_variant = sodium_base64_VARIANT_ORIGINAL;
constexpr std::size_t nonce_size = crypto_secretbox_NONCEBYTES;
constexpr std::size_t tag_size = crypto_secretbox_MACBYTES;
// Stops the build if the class's key size and the one libsodium reads ever differ, since the
// library takes the key as a bare pointer without a length.
static_assert(PasswordCipher::key_size == crypto_secretbox_KEYBYTES);

// The static local runs sodium_init once, even with several threads. Only a negative status is a
// failure; it is kept, so later calls throw as well.
void ensure_sodium() {
  static const int status = sodium_init();
  if (status < 0) throw std::runtime_error("the cryptography library could not be initialised");
}

// Clears a buffer that held key material before its memory is released.
void wipe(std::string& text) {
  // sodium_memzero is used because an ordinary fill just before the memory is released may be
  // optimised away.
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
}

// Accepts exactly 2 * N digits, 64 for a 32-byte key. Because an end pointer is passed,
// sodium_hex2bin stops at the first character that is not a digit without reporting an error, so
// the count and the end position are checked too.
template <std::size_t N>
std::optional<std::array<unsigned char, N>> key_from_hex(const std::string& hex) {
  std::array<unsigned char, N> key{};
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (hex.size() != 2 * N ||
      sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &decoded, &end) !=
          0 ||
      decoded != N || end != hex.data() + hex.size()) {
    sodium_memzero(key.data(), key.size());
    return std::nullopt;
  }
  return key;
}

// Lets a key file end in a line break: 64 digits and "\n" are 65 characters and come out as 64.
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// A setting the host does not supply at all counts as none.
Value setting_or_none(const connectors::host::Settings& settings, std::string_view name) {
  try {
    return settings.get(name);
  } catch (const connectors::host::MissingNameError&) {
    return nullptr;
  }
}

// Returns the trimmed digits without checking them; from_settings does that for both sources. The
// raw content is wiped on the failure path as well as after trimming.
std::string read_key_file(const Value& file_setting) {
  if (!file_setting.is_string() || file_setting.get<std::string>().empty()) {
    throw ConnectorError("PASSWORD_KEY_FILE must name the file that holds the password key");
  }
  const auto path = file_setting.get<std::string>();
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ConnectorError("cannot read the password key file " + path);
  std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) {
    wipe(content);
    throw ConnectorError("cannot read the password key file " + path);
  }
  std::string hex = trimmed(content);
  wipe(content);
  return hex;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  // Rounded up so that the decoded bytes fit: 60 characters get 48 bytes of room and hold at most
  // 45. The extra 3 also keep the buffer from being empty for short text.
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  std::size_t decoded = 0;
  const char* end = nullptr;
  // No characters are set to be ignored, so a blank or line break inside the text ends the
  // decoding early; the comparison with the end of the text then refuses it.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &decoded,
                        &end, base64_variant) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(decoded);
  return bytes;
}

std::string to_base64(const std::vector<unsigned char>& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), base64_variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), base64_variant);
  text.pop_back();  // the terminating NUL that libsodium writes
  return text;
}

// The sealed bytes of a stored form, or nullopt when the text does not have that form.
std::optional<std::vector<unsigned char>> sealed_bytes(const std::string& text) {
  if (text.compare(0, PasswordCipher::text_prefix.size(), PasswordCipher::text_prefix) != 0) {
    return std::nullopt;
  }
  auto bytes = from_base64(std::string_view(text).substr(PasswordCipher::text_prefix.size()));
  // Nonce and tag are 24 and 16 bytes, so fewer than 40 cannot be a sealed value. Exactly 40 is an
  // empty password. decrypt relies on this check when it subtracts the two sizes.
  if (!bytes || bytes->size() < nonce_size + tag_size) return std::nullopt;
  return bytes;
}

// One text for a wrong form and for a failed authentication, and the value itself is not quoted.
[[noreturn]] void undecryptable() {
  throw ConnectorError("a password value could not be decrypted");
}

}  // namespace

// PASSWORD_KEY comes first, and the file is consulted only when that setting is missing or null.
// An empty PASSWORD_KEY therefore does not fall through to the file but is refused as not being 64
// digits.
PasswordCipher PasswordCipher::from_settings(const connectors::host::Settings& settings) {
  ensure_sodium();
  const Value key_setting = setting_or_none(settings, "PASSWORD_KEY");
  std::string hex;
  std::string source;
  if (!key_setting.is_null()) {
    if (!key_setting.is_string()) {
      throw ConnectorError("PASSWORD_KEY must be 64 hexadecimal digits");
    }
    hex = key_setting.get<std::string>();
    source = "PASSWORD_KEY";
  } else {
    const Value file_setting = setting_or_none(settings, "PASSWORD_KEY_FILE");
    if (file_setting.is_null()) {
      throw ConnectorError(
          "no password key: set PASSWORD_KEY to 64 hexadecimal digits or PASSWORD_KEY_FILE to a "
          "file that holds them");
    }
    hex = read_key_file(file_setting);
    source = "the password key file " + file_setting.get<std::string>();
  }
  auto key = key_from_hex<key_size>(hex);
  // Wiped before the result is tested, so the digits are cleared on the failing path too.
  wipe(hex);
  if (!key) throw ConnectorError(source + " must hold 64 hexadecimal digits");
  PasswordCipher cipher(*key);
  // The cipher holds its own copy by now, so this one can be cleared.
  sodium_memzero(key->data(), key->size());
  return cipher;
}

std::string PasswordCipher::generate_key_hex() {
  ensure_sodium();
  Key key{};
  randombytes_buf(key.data(), key.size());
  std::string hex(2 * key_size + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
  sodium_memzero(key.data(), key.size());
  hex.pop_back();  // the terminating NUL that libsodium writes
  return hex;
}

// Tests the form only: prefix, base64 and minimum length. No key is involved, so true does not
// promise that decrypt will succeed.
bool PasswordCipher::is_encrypted(const std::string& value) {
  return sealed_bytes(value).has_value();
}

PasswordCipher::~PasswordCipher() { sodium_memzero(key_.data(), key_.size()); }

// Lays out nonce, tag and ciphertext in one buffer. A 5-character password gives 24 + 16 + 5 = 45
// bytes, or 60 base64 characters after the prefix.
std::string PasswordCipher::encrypt(const std::string& plain) const {
  std::vector<unsigned char> sealed(nonce_size + tag_size + plain.size());
  // A fresh random nonce for each call, since one must not be used twice with the same key. Equal
  // passwords therefore give different texts, and stored forms cannot be compared for equality.
  randombytes_buf(sealed.data(), nonce_size);
  crypto_secretbox_easy(sealed.data() + nonce_size,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                        sealed.data(), key_.data());
  return std::string(text_prefix) + to_base64(sealed);
}

std::string PasswordCipher::decrypt(const std::string& text) const {
  auto plain = decrypt_if_encrypted(text);
  if (!plain) undecryptable();
  return std::move(*plain);
}

std::optional<std::string> PasswordCipher::decrypt_if_encrypted(const std::string& value) const {
  auto sealed = sealed_bytes(value);
  if (!sealed) return std::nullopt;
  std::string plain(sealed->size() - nonce_size - tag_size, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 sealed->data() + nonce_size, sealed->size() - nonce_size,
                                 sealed->data(), key_.data()) != 0) {
    undecryptable();
  }
  return plain;
}

}  // namespace integrations::embedded_host
