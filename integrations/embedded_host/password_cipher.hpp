// PasswordCipher: the embedded host's encryption of configuration password values.
//
// Each value is sealed with libsodium's crypto_secretbox (XSalsa20-Poly1305, authenticated) under
// a fresh random nonce, so encrypting one value twice gives two different texts and any change to
// a stored text is detected. The stored form is the prefix "enc:v1:" followed by the standard
// base64 of nonce || ciphertext; the version in the prefix leaves room for a later scheme.
//
// The 32-byte key comes from the settings: PASSWORD_KEY (64 hexadecimal digits) or, when that is
// none, the file named by PASSWORD_KEY_FILE (64 hexadecimal digits, surrounding whitespace
// ignored). No error text ever shows the key or a value, and the key is wiped when the cipher is
// destroyed. A built cipher is immutable and may be used from several threads at once.
#pragma once

#include "integrations/connectors/host/settings.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace integrations::embedded_host {

class PasswordCipher {
 public:
  static constexpr std::size_t key_size = 32;
  static constexpr std::string_view text_prefix = "enc:v1:";

  // The cipher under the key the settings name. No key set, an unreadable key file or a key that
  // is not 64 hexadecimal digits raises host::ConnectorError.
  static PasswordCipher from_settings(const connectors::host::Settings& settings);
  // A new random key as 64 lower-case hexadecimal digits, for a host that must create a key file.
  static std::string generate_key_hex();
  // Whether `value` has the stored form: the prefix, then base64 long enough for a nonce and an
  // authentication tag. Says nothing about whether it decrypts under a given key.
  static bool is_encrypted(const std::string& value);

  PasswordCipher(const PasswordCipher&) = default;
  PasswordCipher& operator=(const PasswordCipher&) = default;
  ~PasswordCipher();

  // The stored form of `plain`, under a fresh nonce.
  std::string encrypt(const std::string& plain) const;
  // The clear text of a stored form. A text that is not in the stored form, does not decode, was
  // sealed under another key or was altered raises host::ConnectorError.
  std::string decrypt(const std::string& text) const;
  // The clear text of a value in the stored form, or nullopt for a value that is not in it (left
  // as it is by the callers); decoded once, where is_encrypted and then decrypt decode twice. A
  // stored form that does not open raises as decrypt does.
  [[nodiscard]] std::optional<std::string> decrypt_if_encrypted(const std::string& value) const;

 private:
  using Key = std::array<unsigned char, key_size>;
  explicit PasswordCipher(const Key& key) : key_(key) {}

  Key key_{};
};

}  // namespace integrations::embedded_host
