// The master's count of a connector's configurations on a remote agent, through the remote
// requests and their acknowledgements: each copy is counted once its creation is acknowledged as
// finished and uncounted once its removal is, whatever requests, repeats and stale records come
// between, and never goes below what was counted. The copy's counted state is never shown.
#include "tests/support/remote_configuration_fixture.hpp"

#include "integrations/connectors/host/record_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

const Value kFinished = Value::object({{"status", "finished"}, {"message", "configured"}});
const Value kFailed = Value::object({{"status", "failed"}, {"message", "the code said no"}});
const Value kRemoved = Value::object({{"status", "finished"}, {"message", "gone"}});

class CountedCopiesTest : public RemoteConfigurationTest {
 protected:
  void create(const std::string& config_id) {
    Value data = Value::object({{"config_id", config_id},
                                {"name", config_id},
                                {"connector_name", "imap"},
                                {"connector_version", "2.1.0"},
                                {"agent", "agent-7"},
                                {"config", {{"host", "mail.example"}, {"password", "s3cret"}}}});
    ASSERT_EQ(remote().create_connector_config(data).status, host::status::HTTP_200_OK);
  }
  // The agent's create acknowledgement, as its local create writes it.
  void acknowledge_create(const std::string& config_id, const Value& status) {
    Value data = Value::object({{"config_id", config_id},
                                {"name", config_id},
                                {"agent", "agent-7"},
                                {"config", stored(config_id).config},
                                {"connector_name", "imap"},
                                {"connector_version", "2.1.0"},
                                {"status", status}});
    self().connector_config_ack(data, status, "POST");
  }
  void acknowledge_removal(const std::string& config_id) {
    const Value data = Value::object({{"config_id", config_id}, {"name", config_id}});
    self().delete_connector_config_ack(data, kRemoved);
  }
  enum class Request { none, update, removal };
  void request(Request which, host::Configuration copy) {
    if (which == Request::update) {
      Value change = Value::object({{"name", "renamed"}});
      remote().update_connector_config(copy, change);
    } else if (which == Request::removal) {
      remote().delete_connector_config(copy);
    }
  }
};

TEST_F(CountedCopiesTest, ARepeatedFinishedCreateIsCountedOnce) {
  struct Case {
    const char* name;
    Request between;          // what is asked between the first report and its repeat
    const char* state_after;  // the copy's remote state after the repeat
  };
  const std::vector<Case> cases{
      {"again at once", Request::none, "finished"},
      {"after an update request", Request::update, "finished"},
      {"while a removal is pending", Request::removal, "deletion-in-progress"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string config_id = std::string("cfg-") + c.name;
    create(config_id);
    acknowledge_create(config_id, kFinished);
    request(c.between, stored(config_id));

    acknowledge_create(config_id, kFinished);

    EXPECT_EQ(count(), 1);
    EXPECT_EQ(stored(config_id).remote_status["status"], c.state_after);
    // Its removal then takes the one count back.
    acknowledge_removal(config_id);
    EXPECT_FALSE(is_stored(config_id));
    EXPECT_EQ(count(), 0);
  }
}

TEST_F(CountedCopiesTest, AFirstFinishedCreateIsCountedWhateverWasAskedMeanwhile) {
  struct Case {
    const char* name;
    Request before;  // asked, with the copy read before the report, before it arrives
    Request after;   // asked, with that same early copy, after it arrived
    const char* state_after;
  };
  const std::vector<Case> cases{
      {"a removal asked before the report", Request::removal, Request::none,
       "deletion-in-progress"},
      // The early copy, saved again, does not write its counted state back.
      {"an update saved from a copy read before the report", Request::none, Request::update,
       "in-progress"},
      {"a removal saved from a copy read before the report", Request::none, Request::removal,
       "deletion-in-progress"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string config_id = std::string("cfg-") + c.name;
    create(config_id);
    const host::Configuration read_early = stored(config_id);
    request(c.before, read_early);

    acknowledge_create(config_id, kFinished);
    request(c.after, read_early);

    EXPECT_EQ(count(), 1);
    EXPECT_EQ(stored(config_id).remote_status["status"], c.state_after);
    acknowledge_removal(config_id);
    EXPECT_EQ(count(), 0);
  }
}

TEST_F(CountedCopiesTest, TwoFinishedCreatesOfACopyTheMasterLacksMakeOneCopyCountedOnce) {
  Value first = Value::object({{"config_id", "late"},
                               {"name", "late"},
                               {"agent", "agent-7"},
                               {"config", Value::object({{"host", "mail.example"}})},
                               {"connector_name", "imap"},
                               {"connector_version", "2.1.0"}});
  Value second = first;

  self().connector_config_ack(first, kFinished, "POST");
  self().connector_config_ack(second, kFinished, "POST");

  EXPECT_EQ(platform.records().configurations_with_config_id_and_agent("late", "agent-7").size(),
            1u);
  EXPECT_EQ(count(), 1);
}

TEST_F(CountedCopiesTest, ARemovalOfACopyNeverCountedLowersNothing) {
  struct Case {
    const char* name;
    Value reported;  // the create's acknowledgement, or none when it never came
  };
  for (const Case& c : {Case{"a failed create", kFailed}, Case{"an unacknowledged create", {}}}) {
    SCOPED_TRACE(c.name);
    const std::string config_id = std::string("cfg-") + c.name;
    create(config_id);
    if (!c.reported.is_null()) acknowledge_create(config_id, c.reported);
    request(Request::removal, stored(config_id));

    acknowledge_removal(config_id);

    EXPECT_FALSE(is_stored(config_id));
    EXPECT_EQ(count(), 0);
  }
}

TEST_F(CountedCopiesTest, TheCountedStateIsNeverShown) {
  create("cfg-1");
  acknowledge_create("cfg-1", kFinished);
  host::Configuration copy = stored("cfg-1");
  EXPECT_TRUE(copy.counted);
  for (const auto& message : platform.bus().messages()) {
    EXPECT_EQ(message.fields.dump().find("counted"), std::string::npos) << message.fields.dump();
  }
  EXPECT_FALSE(Value(copy).contains("counted"));
  EXPECT_FALSE(
      platform.serializers().configuration(&copy, std::nullopt, false)->data().contains("counted"));
}

}  // namespace
