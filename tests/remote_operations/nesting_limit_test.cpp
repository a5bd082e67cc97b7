// The nesting limit on the master's path: the remote create and update, and every
// acknowledgement handler, refuse input nested past the limit before anything reads, copies or
// stores it, at depths that exhaust the stack of any recursive copy.
#include "tests/support/remote_configuration_fixture.hpp"

#include "integrations/connectors/host/value_depth.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

constexpr const char* kTooDeep = "The request data is nested deeper than 33 levels";

// A list in a list ... `levels` deep (an empty list is one level). Built without recursion: the
// JSON library copies and compares recursively, but destroys a value without recursion, so the
// test can build, hand over and drop it soundly at any depth.
Value nested_lists(int levels) {
  Value deep = Value::array();
  for (int level = 1; level < levels; ++level) {
    Value outer = Value::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  return deep;
}

enum class Entry {
  remote_create,
  remote_update,
  configuration_ack,
  configuration_update_ack,
  configuration_ack_status,
  removal_ack,
  install_ack,
  detail_update_ack,
  uninstall_ack,
};

struct EntryCase {
  const char* name;
  Entry entry;
  const char* refused;  // the acknowledgement named in the error logged; null: answered instead
};

const EntryCase kEntries[] = {
    {"remote create", Entry::remote_create, nullptr},
    {"remote update", Entry::remote_update, nullptr},
    {"configuration acknowledgement", Entry::configuration_ack, "configure_connector_ack"},
    {"configuration update acknowledgement", Entry::configuration_update_ack,
     "configuration_update_ack"},
    {"configuration acknowledgement's status", Entry::configuration_ack_status,
     "configure_connector_ack"},
    {"removal acknowledgement", Entry::removal_ack, "configuration_removed_ack"},
    {"install acknowledgement", Entry::install_ack, "install_connector_ack"},
    {"detail update acknowledgement", Entry::detail_update_ack, "update_connector_ack"},
    {"uninstall acknowledgement", Entry::uninstall_ack, "uninstall_connector_ack"},
};

class NestingLimitTest : public RemoteConfigurationTest {
 protected:
  // Hands `deep` to `entry` inside an input of the form it takes; returns the answer of a remote
  // operation, none for a handler.
  std::optional<host::Response> hand_over(Entry entry, Value deep) {
    const Value finished = {{"status", "finished"}, {"message", "done"}};
    Value config = {{"host", "mail.example"}};
    switch (entry) {
      case Entry::remote_create: {
        config["folders"] = std::move(deep);
        Value data = {{"name", "night shift"},
                      {"connector_name", "imap"},
                      {"connector_version", "2.1.0"},
                      {"agent", "agent-7"},
                      {"config_id", "cfg-new"}};
        data["config"] = std::move(config);
        return remote().create_connector_config(data);
      }
      case Entry::remote_update: {
        host::Configuration instance = stored("cfg-1");
        config["folders"] = std::move(deep);
        Value data = Value::object();
        data["config"] = std::move(config);
        return remote().update_connector_config(instance, data);
      }
      case Entry::configuration_ack:
      case Entry::configuration_update_ack: {
        config["folders"] = std::move(deep);
        Value data = {{"config_id", "cfg-1"},
                      {"name", "night shift"},
                      {"agent", "agent-7"},
                      {"connector_name", "imap"},
                      {"connector_version", "2.1.0"}};
        data["config"] = std::move(config);
        self().connector_config_ack(data, finished,
                                    entry == Entry::configuration_ack ? "POST" : "PUT");
        return std::nullopt;
      }
      case Entry::configuration_ack_status: {
        Value data = {{"config_id", "cfg-1"}, {"agent", "agent-7"}, {"config", config}};
        Value status = {{"status", "finished"}};
        status["message"] = std::move(deep);
        self().connector_config_ack(data, status, "POST");
        return std::nullopt;
      }
      case Entry::removal_ack: {
        Value data = {{"config_id", "cfg-1"}, {"agent", "agent-7"}};
        config["folders"] = std::move(deep);
        data["config"] = std::move(config);
        self().delete_connector_config_ack(data, finished);
        return std::nullopt;
      }
      case Entry::install_ack: {
        Value info = {{"name", "imap"}, {"version", "2.1.0"}, {"label", "IMAP"}};
        info["metadata"] = std::move(deep);
        Value data = {{"name", "imap"},
                      {"version", "2.1.0"},
                      {"agent", "agent-7"},
                      {"command", "install"},
                      {"config", Value::array()}};
        data["info"] = std::move(info);
        Value status = finished;
        self().connector_install_ack(data, status);
        return std::nullopt;
      }
      case Entry::detail_update_ack: {
        Value data = {{"name", "imap"}, {"version", "2.1.0"}, {"agent", "agent-7"}};
        data["metadata"] = std::move(deep);
        self().connector_update_ack(data, finished);
        return std::nullopt;
      }
      case Entry::uninstall_ack: {
        Value data = {{"name", "imap"}, {"version", "2.1.0"}, {"agent", "agent-7"}};
        data["metadata"] = std::move(deep);
        Value status = finished;
        self().connector_uninstall_ack(data, status);
        return std::nullopt;
      }
    }
    return std::nullopt;
  }
};

TEST_F(NestingLimitTest, EveryEntryPointRefusesInputNestedPastTheLimitAndChangesNothing) {
  add_stored("cfg-1", "old-secret", Value::object({{"status", "in-progress"}}));
  const host::Configuration before = stored("cfg-1");
  const host::Connector connector_before = platform.records().get_connector_by_id(connector.id);
  for (const int levels : {6'000, 100'000}) {
    for (const EntryCase& c : kEntries) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(levels) + " levels");
      calls.clear();

      const std::optional<host::Response> answer = hand_over(c.entry, nested_lists(levels));

      if (c.refused == nullptr) {
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, 400);
        EXPECT_EQ(answer->body, Value::object({{"message", kTooDeep}}));
        // Nothing reached the host: no look-up, no save, no message, no audit.
        EXPECT_TRUE(call_names().empty());
      } else {
        EXPECT_EQ(logged("error"),
                  std::vector<std::string>{std::string("The ") + c.refused +
                                           " is not applied: its payload is nested deeper than "
                                           "33 levels"});
        EXPECT_EQ(call_names(), std::vector<std::string>{"logger.error"});
      }
      EXPECT_TRUE(broadcasts().empty());
      EXPECT_TRUE(audits().empty());
      EXPECT_FALSE(is_stored("cfg-new"));
      const host::Configuration after = stored("cfg-1");
      EXPECT_EQ(after.config, before.config);
      EXPECT_EQ(after.remote_status, before.remote_status);
      const host::Connector connector_after = platform.records().get_connector_by_id(connector.id);
      EXPECT_EQ(connector_after.remote_status, connector_before.remote_status);
      EXPECT_EQ(connector_after.metadata, connector_before.metadata);
      EXPECT_EQ(connector_after.config_count, connector_before.config_count);
    }
  }
}

// The master holds a configuration to the depth its agent accepts: one level more is refused on
// the master, before it is stored and sent to an agent that would refuse it.
TEST_F(NestingLimitTest, TheRemoteCreateStoresTheDeepestConfigurationTheAgentAcceptsAndNoDeeper) {
  struct Case {
    int config_levels;
    int status;
  };
  for (const Case c :
       {Case{host::max_configuration_depth, 200}, Case{host::max_configuration_depth + 1, 400}}) {
    SCOPED_TRACE(c.config_levels);
    Value config = {{"host", "mail.example"}};
    config["folders"] = nested_lists(c.config_levels - 1);
    Value data = {{"name", "deep"},
                  {"connector_name", "imap"},
                  {"connector_version", "2.1.0"},
                  {"agent", "agent-7"},
                  {"config_id", "cfg-" + std::to_string(c.config_levels)},
                  {"config", config}};

    const host::Response answer = remote().create_connector_config(data);

    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(is_stored("cfg-" + std::to_string(c.config_levels)), c.status == 200);
  }
}

}  // namespace
