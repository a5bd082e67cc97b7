// Where the platform key may be sent: which base addresses are accepted, and which targets lie on
// the base address, for the forms that make two addresses look alike or different by their text.
#include "integrations/embedded_host/platform_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using integrations::embedded_host::parse_platform_address;
using integrations::embedded_host::path_on;

TEST(PlatformAddress, AcceptsHttpAndHttpsAddressesOfAHostAlone) {
  struct Case {
    const char* text;
    std::optional<std::string> origin;  // none: refused
  };
  const std::vector<Case> cases{
      {.text = "http://127.0.0.1:8080", .origin = "http://127.0.0.1:8080"},
      {.text = "HTTPS://Platform.Example.COM/api", .origin = "https://platform.example.com:443"},
      {.text = "http://platform.example.com", .origin = "http://platform.example.com:80"},
      {.text = "http://[0:0:0:0:0:0:0:1]:8080/", .origin = "http://[::1]:8080"},
      {.text = "http://platform%2Eexample.com", .origin = "http://platform.example.com:80"},
      {.text = "ftp://127.0.0.1:8080", .origin = std::nullopt},
      {.text = "127.0.0.1:8080", .origin = std::nullopt},
      {.text = "http://user:secret@127.0.0.1:8080", .origin = std::nullopt},
      {.text = "http://@127.0.0.1:8080", .origin = std::nullopt},
      {.text = "http://127.0.0.1:", .origin = std::nullopt},
      {.text = "http://127.0.0.1:0", .origin = std::nullopt},
      {.text = "http://127.0.0.1:65536", .origin = std::nullopt},
      {.text = "http://", .origin = std::nullopt},
      {.text = "http:/127.0.0.1", .origin = std::nullopt},
      {.text = "http://plat%2Fform.example.com", .origin = std::nullopt},
      {.text = "http://[v1.x]:8080", .origin = std::nullopt},
  };
  for (const auto& c : cases) {
    const auto address = parse_platform_address(c.text);
    EXPECT_EQ(address ? std::optional(address->origin()) : std::nullopt, c.origin) << c.text;
  }
}

TEST(PlatformAddress, SendsATargetOnlyToTheSchemeHostAndPortOfTheBase) {
  struct Case {
    const char* base;
    const char* target;
    std::optional<std::string> path;  // none: refused
  };
  const std::vector<Case> cases{
      // Paths join the base's path.
      {"http://127.0.0.1:8080/platform/", "/api/3/x", "/platform/api/3/x"},
      {"http://127.0.0.1:8080", "api/3/x?page=2", "/api/3/x?page=2"},
      // The same scheme, host and port, however written.
      {"http://127.0.0.1:8080/platform", "HTTP://127.0.0.1:8080/api/3/x", "/api/3/x"},
      {"http://127.0.0.1:8080", "http://127.0.0.%31:8080/x", "/x"},
      {"https://platform.example.com", "https://PLATFORM.example.com/x?a=1", "/x?a=1"},
      {"https://platform.example.com", "https://platform.example.com:443", "/"},
      {"http://platform.example.com:80", "http://platform.example.com/x", "/x"},
      {"http://[::1]:8080", "http://[0:0::1]:8080/x", "/x"},
      // Another scheme, host or port.
      {"http://127.0.0.1:8080", "https://127.0.0.1:8080/x", std::nullopt},
      {"http://127.0.0.1:8080", "http://127.0.0.1/x", std::nullopt},
      {"http://127.0.0.1:8080", "http://127.0.0.1:80/x", std::nullopt},
      {"https://platform.example.com", "https://platform.example.com:8443/x", std::nullopt},
      {"http://[::1]:8080", "http://127.0.0.1:8080/x", std::nullopt},
      {"http://127.0.0.1:8080", "http://[::ffff:127.0.0.1]:8080/x", std::nullopt},
      {"http://127.0.0.1:8080", "http://evil%2Eexample.com:8080/x", std::nullopt},
      // Credentials, or no address at all.
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080@evil.example.com/x", std::nullopt},
      {"http://127.0.0.1:8080", "http://user@127.0.0.1:8080/x", std::nullopt},
      {"http://127.0.0.1:8080", "//evil.example.com/x", std::nullopt},
      {"http://127.0.0.1:8080", "ftp://127.0.0.1:8080/x", std::nullopt},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/x y", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto base = parse_platform_address(c.base);
    ASSERT_TRUE(base.has_value()) << c.base;
    EXPECT_EQ(path_on(*base, c.target), c.path) << c.base << " " << c.target;
  }
}

}  // namespace
