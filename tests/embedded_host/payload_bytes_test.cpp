// Bytes in bus payloads: their base64 text, read back, and replaced at any depth of a payload.
#include "integrations/embedded_host/payload_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using integrations::embedded_host::base64_text;
using integrations::embedded_host::bytes_of_base64;
using integrations::embedded_host::replace_bytes_with_base64;
using integrations::embedded_host::Value;
using integrations::embedded_host::with_bytes_as_base64;

TEST(PayloadBytes, BytesRoundTripThroughTheirBase64Text) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  // The lengths cover the padding: one byte needs two signs, three bytes need none, and four bytes
  // fill one group and start a second. The bytes 0x00 and 0xff show that the input need not be
  // text.
  const std::vector<Case> cases{
      {.bytes = {}, .text = ""},
      {.bytes = {0x00}, .text = "AA=="},
      {.bytes = {0x00, 0xff, 'P', 'K'}, .text = "AP9QSw=="},
      {.bytes = {'a', 'b', 'c'}, .text = "YWJj"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64_text(c.bytes), c.text);
    EXPECT_EQ(bytes_of_base64(c.text), c.bytes);
  }
}

TEST(PayloadBytes, TextThatIsNotBase64IsRefused) {
  // Refused in turn are missing padding, a character after the padding, characters outside the
  // alphabet and a blank inside, so decoding is strict and skips nothing.
  for (const char* text : {"AP9QSw", "AP9QSw==x", "not base64!", "AP9Q Sw=="}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(bytes_of_base64(text), std::invalid_argument);
  }
}

TEST(PayloadBytes, EveryBinaryValueOfAPayloadBecomesItsText) {
  const Value file = Value::binary(std::vector<std::uint8_t>{'a', 'b', 'c'});
  // Bytes stand at the top level and in a list inside a mapping. The number and the plain text
  // beside them must stay as they are.
  const Value payload = {{"upgrade_file_content", file},
                         {"nested", {{"list", Value::array({file, 1})}}},
                         {"name", "YWJj is text already"}};
  const Value expected = {{"upgrade_file_content", "YWJj"},
                          {"nested", {{"list", Value::array({"YWJj", 1})}}},
                          {"name", "YWJj is text already"}};
  EXPECT_EQ(with_bytes_as_base64(payload), expected);
  // This form changes its argument, so it works on a copy; the other one returned a new value.
  Value in_place = payload;
  replace_bytes_with_base64(in_place);
  EXPECT_EQ(in_place, expected);
}

}  // namespace
