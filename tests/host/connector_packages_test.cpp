// The connector package name rule: the name a connector is packaged under, and which names may
// reach the package manager, which reads its package arguments as patterns and options.
#include "integrations/connectors/host/connector_packages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using integrations::connectors::host::connector_package_name;
using integrations::connectors::host::is_plain_connector_package_name;
using namespace std::string_literals;

// Pins down which package names count as plain and how a name is built from a connector's name and
// version. Both tests walk a table and print the package on a mismatch. Building and checking are
// separate steps: connector_package_name lets a pattern through unchanged, and
// is_plain_connector_package_name is what refuses it, so a built name has to be checked before
// use.
TEST(ConnectorPackageName, IsPlainOnlyWhenNothingInItCanActAsPatternOrOption) {
  struct Case {
    // A std::string rather than a C string, so that a zero byte can be part of the name. With the
    // s suffix the literal keeps "er" after the zero; without it the name would end at
    // "tarvo-connector-mail", which holds nothing to refuse.
    std::string package;
    bool plain;
  };
  // The prefix must stand at the very start, in lower case, with something after it. Letters,
  // digits, dot, underscore, plus and hyphen are accepted in the rest, even a leading hyphen as in
  // "tarvo-connector--1.0".
  const std::vector<Case> cases{
      {.package = "tarvo-connector-splunk-2.1.0", .plain = true},
      {.package = "tarvo-connector-a_b+c.D9", .plain = true},
      {.package = "tarvo-connector--1.0", .plain = true},
      {.package = "", .plain = false},
      {.package = "tarvo-connector-", .plain = false},
      {.package = "tarvo-connector", .plain = false},
      {.package = "nginx", .plain = false},
      {.package = "Tarvo-connector-mailer", .plain = false},
      {.package = "-tarvo-connector-mailer", .plain = false},
      {.package = "legacy-tarvo-connector-mailer", .plain = false},
      {.package = "tarvo-connector-*", .plain = false},
      {.package = "tarvo-connector-mail?r", .plain = false},
      {.package = "tarvo-connector-[a-z]", .plain = false},
      {.package = "tarvo-connector-mailer nginx", .plain = false},
      {.package = "tarvo-connector-mailer --nogpgcheck", .plain = false},
      {.package = "tarvo-connector-mailer;reboot", .plain = false},
      {.package = "tarvo-connector-mailer\nforged line", .plain = false},
      {.package = "tarvo-connector-../../etc", .plain = false},
      {.package = "tarvo-connector-mail\0er"s, .plain = false},
      // A letter outside ASCII is refused whatever the locale says of it.
      {.package = "tarvo-connector-m\xc3\xa1iler", .plain = false},
      {.package = "tarvo-connector-m\xe1iler", .plain = false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_plain_connector_package_name(c.package), c.plain) << c.package;
  }
}

TEST(ConnectorPackageName, NamesAConnectorByNameAndVersionAndRefusesAPatternInEither) {
  struct Case {
    std::string name;
    std::string version;
    // The exact name expected, including for refused cases.
    std::string package;
    bool plain;
  };
  // A pattern in the name or in the version is enough for refusal. With both empty, the result is
  // the bare prefix, which is refused too.
  const std::vector<Case> cases{
      {.name = "splunk",
       .version = "2.1.0",
       .package = "tarvo-connector-splunk-2.1.0",
       .plain = true},
      // Without a version the package is the name alone, as the package test looks for it.
      {.name = "splunk", .version = "", .package = "tarvo-connector-splunk", .plain = true},
      {.name = "*", .version = "1.0", .package = "tarvo-connector-*-1.0", .plain = false},
      {.name = "splunk", .version = "2.*", .package = "tarvo-connector-splunk-2.*", .plain = false},
      {.name = "spl[u]nk",
       .version = "1.0",
       .package = "tarvo-connector-spl[u]nk-1.0",
       .plain = false},
      {.name = "", .version = "", .package = "tarvo-connector-", .plain = false},
  };
  for (const auto& c : cases) {
    const std::string package = connector_package_name(c.name, c.version);
    EXPECT_EQ(package, c.package);
    // Checks the name just built, so the two functions are tested as a pair.
    EXPECT_EQ(is_plain_connector_package_name(package), c.plain) << package;
  }
}

}  // namespace
