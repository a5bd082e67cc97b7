// The test host's table of error names: each name raises the host error it stands for, and every
// error it raises is named back by the same name.
#include "integrations/test_host/error_by_name.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/records.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

namespace host = integrations::connectors::host;
using integrations::test_host::error_name_of;
using integrations::test_host::error_names;
using integrations::test_host::is_known_error_name;
using integrations::test_host::raise_error_by_name;

// Casts the pointer and not the reference, so a mismatch gives null, and thus false, instead of
// throwing std::bad_cast. A derived type passes too: is<std::runtime_error> accepts an error of a
// class built on std::runtime_error.
template <typename Error>
bool is(const std::exception& error) {
  return dynamic_cast<const Error*>(&error) != nullptr;
}

// The error raised for `name`, or a failure when none was.
std::exception_ptr raised_by(const std::string& name) {
  try {
    raise_error_by_name(name, "raised as " + name);
  } catch (...) {
    // current_exception keeps the exception object alive after this handler ends, so the caller
    // can rethrow it and look at its dynamic type and its text.
    return std::current_exception();
  }
  // Reached when raise_error_by_name returned without throwing; the null pointer tells the caller
  // so.
  return nullptr;
}

TEST(ErrorByNameTest, EachNameRaisesTheHostErrorItStandsFor) {
  struct Case {
    std::string name;
    std::function<bool(const std::exception&)> is_expected;
  };
  // The pairs are written out here and not taken from error_names(), so a name that came to raise
  // an unrelated type would show as a mismatch. The "Error" row asks just for a
  // std::runtime_error.
  const Case cases[] = {
      {.name = "ConnectorError", .is_expected = is<host::ConnectorError>},
      {.name = "Agent.DoesNotExist", .is_expected = is<host::Agent::DoesNotExist>},
      {.name = "Connector.DoesNotExist", .is_expected = is<host::Connector::DoesNotExist>},
      {.name = "Configuration.DoesNotExist", .is_expected = is<host::Configuration::DoesNotExist>},
      {.name = "Operation.DoesNotExist", .is_expected = is<host::Operation::DoesNotExist>},
      {.name = "ExecuteAction.DoesNotExist", .is_expected = is<host::ExecuteAction::DoesNotExist>},
      {.name = "Agent.MultipleObjectsReturned",
       .is_expected = is<host::Agent::MultipleObjectsReturned>},
      {.name = "Connector.MultipleObjectsReturned",
       .is_expected = is<host::Connector::MultipleObjectsReturned>},
      {.name = "Configuration.MultipleObjectsReturned",
       .is_expected = is<host::Configuration::MultipleObjectsReturned>},
      {.name = "Operation.MultipleObjectsReturned",
       .is_expected = is<host::Operation::MultipleObjectsReturned>},
      {.name = "ExecuteAction.MultipleObjectsReturned",
       .is_expected = is<host::ExecuteAction::MultipleObjectsReturned>},
      {.name = "ValidationError", .is_expected = is<host::ValidationError>},
      {.name = "DataLayerError", .is_expected = is<host::DataLayerError>},
      {.name = "MissingNameError", .is_expected = is<host::MissingNameError>},
      {.name = "CommandStartError", .is_expected = is<host::CommandStartError>},
      {.name = "ModuleLoadError", .is_expected = is<host::ModuleLoadError>},
      {.name = "Error", .is_expected = is<std::runtime_error>},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(is_known_error_name(c.name));
    try {
      std::rethrow_exception(raised_by(c.name));
    } catch (const std::exception& error) {
      EXPECT_TRUE(c.is_expected(error));
      // raised_by passes "raised as " plus the name, so for "Agent.DoesNotExist" the text must be
      // exactly "raised as Agent.DoesNotExist", with nothing added around it.
      EXPECT_STREQ(error.what(), ("raised as " + c.name).c_str());
    }
  }
}

// Naming tries the table in order, so a name placed after a type its error derives from would
// come back as that other name.
TEST(ErrorByNameTest, EveryNameRaisesAnErrorThatNamesBackToItself) {
  for (const auto& name : error_names()) {
    SCOPED_TRACE(name);
    const std::exception_ptr raised = raised_by(name);
    // Stops the test on a null pointer, since std::rethrow_exception needs a non-null one.
    ASSERT_TRUE(raised);
    try {
      std::rethrow_exception(raised);
    } catch (const std::exception& error) {
      EXPECT_EQ(error_name_of(error), name);
    }
  }
}

TEST(ErrorByNameTest, NamesAnErrorOfNoHostTypeError) {
  // std::logic_error does not derive from std::runtime_error, so "Error" comes back here as the
  // fallback and not through a matching type.
  EXPECT_EQ(error_name_of(std::logic_error("not a host error")), "Error");
  // An ObjectDoesNotExist tied to no record type must not be given a record's name such as
  // "Agent.DoesNotExist".
  EXPECT_EQ(error_name_of(host::ObjectDoesNotExist("of no record")), "Error");
}

TEST(ErrorByNameTest, RefusesAnUnknownName) {
  // The suffix is a known one and the record is not, so a lookup by suffix alone would accept this
  // name and fail the test.
  EXPECT_FALSE(is_known_error_name("Widget.DoesNotExist"));
  EXPECT_THROW(raise_error_by_name("Widget.DoesNotExist", "x"), std::invalid_argument);
}

}  // namespace
