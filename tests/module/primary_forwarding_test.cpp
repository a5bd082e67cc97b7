// The forwarding rule to the active primary, on a host of small fakes that script the cluster's
// answers and note the order in which the rule asks its questions.
#include "integrations/connectors/internal/primary_forwarding.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::connectors::forward_to_primary;
using integrations::connectors::ingestion_modes_of;
using integrations::connectors::ModesRead;

// Shared by the settings and constants fakes below. Names are looked up in a JSON object, and an
// absent one raises MissingNameError, so erasing an entry is how a test makes a name missing.
class MappingLookup {
 public:
  explicit MappingLookup(Value values) : values_(std::move(values)) {}
  Value lookup(std::string_view name) const {
    auto found = values_.find(std::string(name));
    if (found == values_.end()) throw host::MissingNameError(std::string(name));
    return *found;
  }
  // Public so that tests can replace the object or erase entries between calls; the next lookup
  // sees the change.
  Value values_;
};

// Joins the host interface to the shared lookup. The inherited constructor takes the starting
// values, and get passes straight on to lookup.
struct FakeSettings final : host::Settings, MappingLookup {
  using MappingLookup::MappingLookup;
  Value get(std::string_view name) const override { return lookup(name); }
};

struct FakeConstants final : host::Constants, MappingLookup {
  using MappingLookup::MappingLookup;
  Value get(std::string_view name) const override { return lookup(name); }
};

// Arguments of one forwarded call, kept as given. Verb and body stay optional so that "none" can
// be told from an empty text.
struct PrimaryCall {
  Value node_id;
  Value request_uri;
  std::optional<std::string> verb;
  std::optional<std::string> body;
};

// Only the two cluster questions are answered; any other utility is a fault of the rule.
class FakeClusterUtils final : public host::ConnectorUtils {
 public:
  // Keeps a reference, so the list must outlive this object. The fixture shares the list with its
  // own read_modes entry, which puts both kinds of event in one order.
  explicit FakeClusterUtils(std::vector<std::string>& events) : events_(events) {}

  // The answer to is_active_primary: whether this node is the primary, then the id of the primary
  // node. By default the node is not the primary, so the request has to be forwarded.
  Value decision = Value::array({false, "primary-node-7"});
  Value primary_answer = Value::object({{"message", "refused by the primary"}});
  // When set, get_response_primary raises ConnectorError with this text instead of answering.
  std::optional<std::string> primary_failure;
  std::vector<PrimaryCall> primary_calls;

  Value is_active_primary() override {
    events_.push_back("is_active_primary");
    return decision;
  }
  Value get_response_primary(const Value& primary_node_id, const Value& request_uri,
                             const std::optional<std::string>& verb,
                             const std::optional<std::string>& body) override {
    events_.push_back("get_response_primary");
    // The call is noted before the failure is raised, so an attempt that fails is still counted.
    primary_calls.push_back({primary_node_id, request_uri, verb, body});
    if (primary_failure) throw host::ConnectorError(*primary_failure);
    return primary_answer;
  }

  void broadcast_message(const Value&, const std::string&, const std::string&,
                         const std::optional<std::string>&,
                         const std::optional<host::Agent>&) override {
    unexpected();
  }
  void omit_password(Value&) override { unexpected(); }
  void validate_config(const Value&, const Value&) override { unexpected(); }
  std::shared_ptr<host::ConnectorCode> get_connector_instance(const std::string&,
                                                              const std::string&,
                                                              const host::Connector&) override {
    unexpected();
  }
  void update_pwd_field(Value&, const Value&, const Value&) override { unexpected(); }
  void decrypt_password(Value&, const Value&) override { unexpected(); }
  void encrypt_password(const Value&, Value&) override { unexpected(); }
  Value get_configuration(const host::GetConfigurationArgs&) override { unexpected(); }
  void on_active_status_update(const std::string&, const std::string&, const Value&, const Value&,
                               const Value&) override {
    unexpected();
  }
  Value check_broadcast_to_cluster() override { unexpected(); }
  void on_connector_delete(const std::string&, const std::string&, const Value&) override {
    unexpected();
  }
  std::string get_connector_path(const std::string&, const std::string&) override { unexpected(); }
  std::optional<host::Connector> insert_connector(const Value&, const Value&, bool) override {
    unexpected();
  }

 private:
  // Marked noreturn so that the overrides above that should return a value can end with this call
  // and need no return statement.
  [[noreturn]] static void unexpected() {
    throw std::logic_error("the forwarding rule called a utility it has no business with");
  }
  std::vector<std::string>& events_;
};

class PrimaryForwardingTest : public ::testing::Test {
 protected:
  // Three facilities of the host table are filled in: settings, constants and utils. The connector
  // lists "poll" beside "notify", so tests that keep this metadata also show that the notification
  // mode need not be the sole one.
  PrimaryForwardingTest() {
    table_.settings = &settings_;
    table_.constants = &constants_;
    table_.utils = &utils_;
    request_.META["REQUEST_URI"] = "/api/integration/configuration/";
    connector_.metadata = Value::object({{"ingestion_modes", Value::array({"poll", "notify"})}});
  }

  // Runs the rule once against the fixture's state. The modes are handed over as a callable that
  // first notes "read_modes", so a test can see when, and whether, the rule reads them. A null
  // body_data means there is no body, and a null request means there is no incoming request.
  std::optional<host::Response> apply(ModesRead when, const std::optional<std::string>& verb,
                                      const Value* body_data, const host::HttpRequest* request) {
    return forward_to_primary(
        table_, when,
        [this] {
          events_.push_back("read_modes");
          return ingestion_modes_of(connector_);
        },
        request, verb, body_data);
  }
  // A notification-based connector on a node that is neither a light-weight agent nor primary.
  void reset() {
    // Restores the inputs that cases change, so no case depends on the one before it. The events
    // and the recorded primary calls are left alone; a test that counts them must clear them
    // itself.
    settings_.values_ = Value::object({{"LW_AGENT", false}});
    constants_.values_ = Value::object({{"NOTIFICATION_BASED_INGESTION", "notify"}});
    utils_.decision = Value::array({false, "primary-node-7"});
    utils_.primary_failure.reset();
    request_.META["REQUEST_URI"] = "/api/integration/configuration/";
    connector_.metadata = Value::object({{"ingestion_modes", Value::array({"notify"})}});
    data_ = Value::object({{"name", "night shift"}});
  }
  std::optional<host::Response> apply_post(ModesRead when = ModesRead::after_lw_agent_test) {
    return apply(when, "POST", &data_, &request_);
  }

  // Declared before utils_, which holds a reference to it, so the list is still alive when utils_
  // is destroyed.
  std::vector<std::string> events_;
  FakeSettings settings_{Value::object({{"LW_AGENT", false}})};
  FakeConstants constants_{Value::object({{"NOTIFICATION_BASED_INGESTION", "notify"}})};
  FakeClusterUtils utils_{events_};
  host::Host table_;
  host::HttpRequest request_;
  host::Connector connector_;
  // The nested object and the mix of number and text make the body comparison cover more than a
  // flat set of names.
  Value data_ = Value::object({{"connector", 3}, {"name", "night shift"}, {"config", {{"a", 1}}}});
};

TEST_F(PrimaryForwardingTest, ForwardsWithTheBodyAndAnswersThePrimarysAnswerWith200) {
  const auto answer = apply_post();

  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, host::status::HTTP_200_OK);
  EXPECT_EQ(answer->body, utils_.primary_answer);
  ASSERT_EQ(utils_.primary_calls.size(), 1u);
  const PrimaryCall& call = utils_.primary_calls.front();
  EXPECT_EQ(call.node_id, "primary-node-7");
  EXPECT_EQ(call.request_uri, "/api/integration/configuration/");
  EXPECT_EQ(call.verb, "POST");
  ASSERT_TRUE(call.body.has_value());
  EXPECT_EQ(Value::parse(*call.body), data_);
}

TEST_F(PrimaryForwardingTest, ForwardsWithoutABodyUnderTheVerbGivenOrNone) {
  struct Case {
    const char* name;
    std::optional<std::string> verb;
  };
  const std::vector<Case> cases{
      {.name = "a delete", .verb = "DELETE"},
      // The connector health check names no verb.
      {.name = "a health check", .verb = std::nullopt},
  };
  for (const Case& c : cases) {
    reset();
    // reset does not empty this list, and the second case would otherwise find two calls where one
    // is expected.
    utils_.primary_calls.clear();
    const auto answer = apply(ModesRead::after_primary_test, c.verb, nullptr, &request_);

    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(answer->status, host::status::HTTP_200_OK) << c.name;
    ASSERT_EQ(utils_.primary_calls.size(), 1u) << c.name;
    // Compared as optionals: a missing verb must arrive as missing and not be filled in with a
    // default.
    EXPECT_EQ(utils_.primary_calls.front().verb, c.verb) << c.name;
    EXPECT_FALSE(utils_.primary_calls.front().body.has_value()) << c.name;
  }
}

TEST_F(PrimaryForwardingTest, LetsTheOperationGoOnWhereTheRuleDoesNotApply) {
  struct Case {
    const char* name;
    Value lw_agent;
    Value decision;
    Value metadata;
  };
  const Value notification_modes = Value::object({{"ingestion_modes", Value::array({"notify"})}});
  const std::vector<Case> cases{
      {.name = "a light-weight agent",
       .lw_agent = true,
       .decision = Value::array({false, "p"}),
       .metadata = notification_modes},
      {.name = "the active primary",
       .lw_agent = false,
       .decision = Value::array({true, "p"}),
       .metadata = notification_modes},
      {.name = "a truthy primary flag",
       .lw_agent = false,
       .decision = Value::array({1, "p"}),
       .metadata = notification_modes},
      {.name = "no notification mode",
       .lw_agent = false,
       .decision = Value::array({false, "p"}),
       .metadata = Value::object({{"ingestion_modes", Value::array({"poll"})}})},
      {.name = "no ingestion modes at all",
       .lw_agent = false,
       .decision = Value::array({false, "p"}),
       .metadata = Value::object({{"rpm_installed", true}})},
  };
  for (const Case& c : cases) {
    settings_.values_["LW_AGENT"] = c.lw_agent;
    utils_.decision = c.decision;
    connector_.metadata = c.metadata;

    EXPECT_FALSE(apply_post().has_value()) << c.name;
  }
  EXPECT_TRUE(utils_.primary_calls.empty());
}

TEST_F(PrimaryForwardingTest, ReadsTheModesWhereTheOperationAsks) {
  struct Case {
    ModesRead when;
    Value lw_agent;
    Value decision;
    std::vector<std::string> events;
  };
  // The connector keeps the constructor's "poll" and "notify", so the rule applies and all three
  // steps take place when the node is no light-weight agent. The two ModesRead values then differ
  // just in whether "read_modes" comes before or after "is_active_primary".
  const std::vector<Case> cases{
      {ModesRead::after_lw_agent_test,
       false,
       Value::array({false, "p"}),
       {"read_modes", "is_active_primary", "get_response_primary"}},
      {ModesRead::after_primary_test,
       false,
       Value::array({false, "p"}),
       {"is_active_primary", "read_modes", "get_response_primary"}},
      // On a light-weight agent the rule asks nothing at all, not even the cluster.
      {ModesRead::after_lw_agent_test, true, Value::array({false, "p"}), {}},
      {ModesRead::after_primary_test, true, Value::array({false, "p"}), {}},
  };
  for (const Case& c : cases) {
    // The exact list is compared, so events from the previous case must be removed.
    events_.clear();
    settings_.values_["LW_AGENT"] = c.lw_agent;
    utils_.decision = c.decision;

    apply_post(c.when);

    EXPECT_EQ(events_, c.events);
  }
}

TEST_F(PrimaryForwardingTest, NeverComparesTheModesOnTheActivePrimary) {
  utils_.decision = Value::array({true, "p"});
  // On a node that is not the primary, modes that are no list raise an error, as a later test
  // shows. Here they are still read, since apply_post asks for them before the primary test, but
  // the primary flag settles the matter before they are compared.
  connector_.metadata["ingestion_modes"] = "not a list";

  EXPECT_FALSE(apply_post().has_value());
}

TEST_F(PrimaryForwardingTest, AsksWhoIsPrimaryAfreshAtEveryCall) {
  EXPECT_TRUE(apply_post().has_value());
  // The same host table now reports this node as primary. A remembered first answer would forward
  // again and raise the count to two.
  utils_.decision = Value::array({true, "primary-node-7"});
  EXPECT_FALSE(apply_post().has_value());
  EXPECT_EQ(utils_.primary_calls.size(), 1u);
}

TEST_F(PrimaryForwardingTest, RaisesWhatTheRuleCannotDecideOrDo) {
  struct Case {
    const char* name;
    // Runs after reset and spoils one input of a request that would otherwise be forwarded.
    std::function<void()> arrange;
    // Defaults to false, so cases that leave it out pass the fixture's request.
    bool without_request = false;
  };
  // The failures cover each stage of the rule: reading the setting and the constant, reading the
  // modes, taking the decision apart, finding the request URI, writing the body and calling the
  // primary. For the body, the bytes ff and fe are not valid UTF-8 and cannot be written as JSON
  // text; the length 9 is those two bytes plus the seven of " broken".
  const std::vector<Case> cases{
      {.name = "no LW_AGENT setting", .arrange = [this] { settings_.values_.erase("LW_AGENT"); }},
      {.name = "no NOTIFICATION_BASED_INGESTION constant",
       .arrange = [this] { constants_.values_.erase("NOTIFICATION_BASED_INGESTION"); }},
      {.name = "a metadata that is not a mapping",
       .arrange = [this] { connector_.metadata = Value::array({"notify"}); }},
      {.name = "ingestion modes that are not a list",
       .arrange = [this] { connector_.metadata["ingestion_modes"] = "notify"; }},
      {.name = "a decision of one item",
       .arrange = [this] { utils_.decision = Value::array({false}); }},
      {.name = "a decision of three items",
       .arrange =
           [this] {
             // A decision must have exactly two items. A surplus one is refused just like a
             // missing one, not ignored.
             utils_.decision = Value::array({false, "p", "extra"});
           }},
      {.name = "a decision that is no sequence", .arrange = [this] { utils_.decision = false; }},
      {.name = "no REQUEST_URI", .arrange = [this] { request_.META.erase("REQUEST_URI"); }},
      {.name = "no incoming request", .arrange = [] {}, .without_request = true},
      {.name = "data that is no JSON text",
       .arrange = [this] { data_["name"] = std::string("\xff\xfe broken", 9); }},
      {.name = "a primary that cannot be reached",
       .arrange = [this] { utils_.primary_failure = "primary unreachable"; }},
  };
  reset();
  // The unspoiled request is forwarded first with the same arguments. This shows that a failure
  // below comes from what the case arranged and not from the set-up.
  ASSERT_TRUE(apply(ModesRead::after_lw_agent_test, "PUT", &data_, &request_).has_value());
  for (const Case& c : cases) {
    reset();
    // Must follow reset, which would undo the arrangement.
    c.arrange();

    EXPECT_ANY_THROW(apply(ModesRead::after_lw_agent_test, "PUT", &data_,
                           c.without_request ? nullptr : &request_))
        << c.name;
  }
}

// A new connector, with no ingestion_modes entry, gives an empty list, and an entry that is
// present comes back unchanged. Metadata that is a text is an error and is not treated as having
// no modes.
TEST(IngestionModesOf, IsTheMetadataEntryOrAnEmptyList) {
  host::Connector connector;
  EXPECT_EQ(ingestion_modes_of(connector), Value::array());
  connector.metadata = Value::object({{"ingestion_modes", Value::array({"notify", "poll"})}});
  EXPECT_EQ(ingestion_modes_of(connector), Value::array({"notify", "poll"}));
  connector.metadata = "not a mapping";
  EXPECT_ANY_THROW(ingestion_modes_of(connector));
}

}  // namespace
