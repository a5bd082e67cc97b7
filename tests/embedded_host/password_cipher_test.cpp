// PasswordCipher: sealing and opening values, refusing foreign or altered texts, and reading the
// key from the settings without ever showing it.
#include "integrations/embedded_host/password_cipher.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/file_settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using integrations::connectors::host::ConnectorError;
using integrations::connectors::host::Value;
using integrations::embedded_host::FileSettings;
using integrations::embedded_host::PasswordCipher;

// Takes the same way through the settings as real use, so a key that is not well formed raises
// here. The settings are built in memory and need no file.
PasswordCipher cipher_with_key(const std::string& hex) {
  return PasswordCipher::from_settings(FileSettings(Value{{"PASSWORD_KEY", hex}}));
}

// Each call makes a new key, so two ciphers from this function cannot open each other's texts. A
// test that seals and opens must keep one cipher.
PasswordCipher fresh_cipher() { return cipher_with_key(PasswordCipher::generate_key_hex()); }

// A file in the system's temporary folder, removed when the test ends.
class TemporaryFile {
 public:
  // Sixteen random hex digits keep files of parallel tests apart. The stream is a temporary that
  // closes at the end of its statement, so the content is written before anyone reads the path.
  explicit TemporaryFile(const std::string& content)
      : path_(std::filesystem::temp_directory_path() /
              ("password-key-" + PasswordCipher::generate_key_hex().substr(0, 16))) {
    std::ofstream(path_) << content;
  }
  ~TemporaryFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The text of the ConnectorError that `action` raises; fails the test when it raises nothing.
template <typename Action>
std::string connector_error_text(Action action) {
  // Only ConnectorError is caught; an exception of another type leaves the function and fails the
  // test by itself.
  try {
    action();
  } catch (const ConnectorError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no ConnectorError was raised";
  return {};
}

TEST(PasswordCipher, SealsEachValueUnderAFreshNonceAndOpensIt) {
  const auto cipher = fresh_cipher();
  // The length 10 is needed for the last value: without it the string would end at the NUL and
  // hold only the first three characters.
  for (const std::string& plain :
       std::vector<std::string>{"", "s3cret", "pässwörd with blanks", std::string(5000, 'x'),
                                std::string("nul\0inside", 10)}) {
    const auto first = cipher.encrypt(plain);
    const auto second = cipher.encrypt(plain);
    // The same value under the same key gives two different texts, so equal passwords cannot be
    // recognised by comparing what is stored.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.starts_with(PasswordCipher::text_prefix));
    EXPECT_TRUE(PasswordCipher::is_encrypted(first));
    EXPECT_EQ(cipher.decrypt(first), plain);
    EXPECT_EQ(cipher.decrypt(second), plain);
  }
}

TEST(PasswordCipher, RefusesATextSealedUnderAnotherKey) {
  const auto sealed = fresh_cipher().encrypt("s3cret");
  // The second fresh_cipher has another key. The message is the same as for altered texts and does
  // not tell which of the two happened.
  EXPECT_EQ(connector_error_text([&] { fresh_cipher().decrypt(sealed); }),
            "a password value could not be decrypted");
}

TEST(PasswordCipher, RefusesAlteredAndMalformedTextsWithoutEchoingThem) {
  const auto cipher = fresh_cipher();
  const auto sealed = cipher.encrypt("s3cret");
  const auto body = sealed.substr(PasswordCipher::text_prefix.size());
  std::string flipped = sealed;
  // The character is swapped for A, or for B if it is A already, so it really changes. The text
  // stays valid base64, and the refusal must come from the check of the sealed bytes.
  flipped[PasswordCipher::text_prefix.size() + 30] =
      flipped[PasswordCipher::text_prefix.size() + 30] == 'A' ? 'B' : 'A';
  // Cutting four characters removes one whole base64 group, so that text still has a decodable
  // length and is refused for its content.
  const std::vector<std::string> refused = {
      flipped,                              // one character of the sealed bytes changed
      sealed.substr(0, sealed.size() - 4),  // cut short
      "enc:v1:" + body.substr(0, 20),       // too short for a nonce and a tag
      "enc:v1:not*base64*at*all!",          // not base64
      "enc:v2:" + body,                     // another scheme
      body,                                 // no prefix
      "plain-value-never-encrypted",
  };
  for (const auto& text : refused) {
    const auto message = connector_error_text([&] { cipher.decrypt(text); });
    EXPECT_EQ(message, "a password value could not be decrypted") << text;
    // The refused text may be a password that was never encrypted, so it must not appear in the
    // message.
    EXPECT_EQ(message.find(text), std::string::npos);
  }
}

// Needs no key: only the form is judged. The prefix is case-sensitive, and valid base64 behind it
// is not enough, since eight characters with one padding sign hold just 5 bytes.
TEST(PasswordCipher, RecognisesOnlyTheStoredForm) {
  const auto sealed = fresh_cipher().encrypt("x");
  EXPECT_TRUE(PasswordCipher::is_encrypted(sealed));
  for (const std::string& text : std::vector<std::string>{
           "", "enc:v1:", "enc:v1:c2hvcnQ=", "s3cret", "ENC:V1:" + sealed.substr(7)}) {
    EXPECT_FALSE(PasswordCipher::is_encrypted(text)) << text;
  }
}

// The one-pass form tells the stored form apart as is_encrypted does, opens it as decrypt does,
// and raises for a stored form that does not open.
TEST(PasswordCipher, OpensInOnePassOnlyWhatIsInTheStoredForm) {
  const auto cipher = fresh_cipher();
  const auto sealed = cipher.encrypt("s3cret");
  EXPECT_EQ(cipher.decrypt_if_encrypted(sealed), std::optional<std::string>("s3cret"));
  // Texts that are not in the stored form give an empty optional and no error, so a caller can
  // tell a plain value from one that fails to open.
  for (const std::string& text : std::vector<std::string>{
           "", "enc:v1:", "enc:v1:c2hvcnQ=", "s3cret", "ENC:V1:" + sealed.substr(7)}) {
    EXPECT_EQ(cipher.decrypt_if_encrypted(text), std::nullopt) << text;
  }
  std::string flipped = sealed;
  flipped[PasswordCipher::text_prefix.size() + 30] =
      flipped[PasswordCipher::text_prefix.size() + 30] == 'A' ? 'B' : 'A';
  // Both texts have the stored form, one altered and one sealed under another key. They must
  // raise, because an empty optional would pass them off as plain values.
  for (const auto& unopened : {flipped, fresh_cipher().encrypt("s3cret")}) {
    // Only the refusal is looked at: nothing opens.
    EXPECT_EQ(
        connector_error_text([&] { static_cast<void>(cipher.decrypt_if_encrypted(unopened)); }),
        "a password value could not be decrypted");
  }
}

TEST(PasswordCipher, ReadsTheKeyFromTheSettingOrFromTheKeyFile) {
  const auto key = PasswordCipher::generate_key_hex();
  // Sixty-four hex digits stand for a key of 32 bytes.
  ASSERT_EQ(key.size(), 64U);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(key, PasswordCipher::generate_key_hex());

  // Blanks and line ends around the key are dropped when it comes from a file, while the same
  // blanks in the PASSWORD_KEY setting are refused in the test below.
  TemporaryFile key_file("\n  " + key + " \n");
  const auto from_file =
      PasswordCipher::from_settings(FileSettings(Value{{"PASSWORD_KEY_FILE", key_file.path()}}));
  // The key itself is not compared. Opening a text sealed by a cipher with the known key proves
  // that both hold the same one.
  EXPECT_EQ(from_file.decrypt(cipher_with_key(key).encrypt("s3cret")), "s3cret");

  // The setting wins over the file.
  const auto other_key = PasswordCipher::generate_key_hex();
  // The file still holds the first key, so the text sealed under other_key opens only if the
  // setting was used.
  const auto both = PasswordCipher::from_settings(
      FileSettings(Value{{"PASSWORD_KEY", other_key}, {"PASSWORD_KEY_FILE", key_file.path()}}));
  EXPECT_EQ(both.decrypt(cipher_with_key(other_key).encrypt("s3cret")), "s3cret");
}

TEST(PasswordCipher, RefusesMissingOrMalformedKeysWithoutShowingThem) {
  const auto key = PasswordCipher::generate_key_hex();
  // Without the line end, 62 digits are left, two short of a key.
  TemporaryFile short_key_file(key.substr(0, 62) + "\n");
  // All 64 digits are there, but the blank lies in the middle, where trimming the ends does not
  // reach it.
  TemporaryFile spaced_key_file(key.substr(0, 32) + " " + key.substr(32));
  // The file is never created. Its name holds only 8 digits of the key, so a message that names
  // the path does not set off the search for 16 digits below.
  const auto missing_file =
      (std::filesystem::temp_directory_path() / ("no-such-key-" + key.substr(0, 8))).string();

  struct Case {
    const char* what;
    Value settings;
  };
  const std::vector<Case> cases = {
      {.what = "neither set", .settings = Value::object()},
      {.what = "one digit short", .settings = {{"PASSWORD_KEY", key.substr(0, 63)}}},
      {.what = "one digit too many", .settings = {{"PASSWORD_KEY", key + "a"}}},
      {.what = "not hexadecimal", .settings = {{"PASSWORD_KEY", key.substr(0, 62) + "zz"}}},
      {.what = "surrounded by blanks", .settings = {{"PASSWORD_KEY", " " + key + " "}}},
      {.what = "empty", .settings = {{"PASSWORD_KEY", ""}}},
      {.what = "not text", .settings = {{"PASSWORD_KEY", 12345}}},
      {.what = "file missing", .settings = {{"PASSWORD_KEY_FILE", missing_file}}},
      {.what = "file too short", .settings = {{"PASSWORD_KEY_FILE", short_key_file.path()}}},
      {.what = "file with a blank inside",
       .settings = {{"PASSWORD_KEY_FILE", spaced_key_file.path()}}},
      {.what = "file setting empty", .settings = {{"PASSWORD_KEY_FILE", ""}}},
  };
  for (const auto& c : cases) {
    const auto message =
        connector_error_text([&] { PasswordCipher::from_settings(FileSettings(c.settings)); });
    EXPECT_FALSE(message.empty()) << c.what;
    // Digits 0 to 15 and 40 to 55 are in each malformed key made from this one, even the one of 62
    // digits and the one split after 32, so echoing such a key would be noticed.
    EXPECT_EQ(message.find(key.substr(0, 16)), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(message.find(key.substr(40, 16)), std::string::npos) << c.what << ": " << message;
  }
}

}  // namespace
