// The SQLite record store: parameter binding against hostile text, none and id arguments,
// single-record look-ups, atomic count changes, the latest execute-action request and the
// recording of its answer, copies and key order, and a file store that is reopened.
#include "integrations/embedded_host/sqlite_store.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::embedded_host::SqliteRecordStore;

// Only these four fields are set; the rest, the id among them, keep the defaults of
// host::Connector until a save fills the key in.
host::Connector connector_named(std::string name, std::string version,
                                std::optional<std::string> agent) {
  host::Connector connector;
  connector.name = std::move(name);
  connector.version = std::move(version);
  // Copied from the member: the parameter name was moved from above, and its content can no longer
  // be relied on.
  connector.label = connector.name;
  connector.agent = std::move(agent);
  return connector;
}

// The connector argument is the key of a connector that has been saved already. The pk stays at
// its default here, so tests read it only after save_configuration has run.
host::Configuration configuration_of(std::int64_t connector, std::string config_id,
                                     std::optional<std::string> agent, bool is_default = false) {
  host::Configuration configuration;
  configuration.config_id = std::move(config_id);
  configuration.connector = connector;
  configuration.agent = std::move(agent);
  configuration.is_default = is_default;
  return configuration;
}

// The three arguments are Values rather than strings, so a test can pass a remote status that is a
// mapping, plain text or none. The latest-request test needs all three forms.
host::ExecuteAction request_of(Value configuration, Value action, Value remote_status) {
  host::ExecuteAction request;
  request.configuration = std::move(configuration);
  request.action = std::move(action);
  request.remote_status = std::move(remote_status);
  return request;
}

class StoreTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each one starts with its own empty in-memory
  // database and no key or record carries over.
  SqliteRecordStore store{":memory:"};

  // Takes a copy, lets save_connector write the new key into it and returns it. The caller's own
  // object is not updated, so a test that needs the id must use the returned record.
  host::Connector saved(host::Connector connector) {
    store.save_connector(connector);
    return connector;
  }
};

// Each text replaces one argument at a time while the others fit the saved record. If the text
// were read as SQL or as a pattern, the record would turn up in a look-up or vanish in a delete.
TEST_F(StoreTest, HostileTextIsMatchedLiterallyAndChangesNothing) {
  const auto kept = saved(connector_named("x", "1.0", "agent-1"));
  auto configuration = configuration_of(kept.id, "cfg", "agent-1", true);
  store.save_configuration(configuration);
  host::Agent agent{0, "agent-1", "Agent one", false};
  store.save_agent(agent);

  // Quotes would end a string literal, a semicolon would start a second statement, % and _ are
  // wildcards of LIKE, and * is one of GLOB. Several begin with x, the stored name, so a text cut
  // off at the quote would match too.
  const std::vector<std::string> hostile = {"x' OR '1'='1",
                                            "x'); DROP TABLE connectors; --",
                                            "x\" OR \"\"=\"",
                                            "%",
                                            "_",
                                            "*",
                                            "x' UNION SELECT * FROM agents --",
                                            "x; DELETE FROM configurations"};
  for (const auto& text : hostile) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(store.connectors_matching(text, "1.0", "agent-1").empty());
    EXPECT_TRUE(store.connectors_matching("x", text, "agent-1").empty());
    EXPECT_TRUE(store.connectors_matching("x", "1.0", text).empty());
    EXPECT_FALSE(store.first_agent(text).has_value());
    EXPECT_FALSE(store.first_configuration_with_config_id(text).has_value());
    EXPECT_TRUE(store.configurations_with_config_id_and_agent("cfg", text).empty());
    // The deletes and the clearing return nothing to check here; their effect is judged after the
    // loop by what is left in the store.
    store.delete_connectors_matching(text, "1.0", "agent-1");
    store.delete_connectors_matching("x", "1.0", text);
    // The saved configuration is a default one of this very connector, so only the agent text
    // keeps it from being cleared.
    store.clear_default_configurations(kept.id, text);
  }
  // The size is asserted, not just expected, because indexing an empty vector on the next line
  // would be undefined.
  ASSERT_EQ(store.all_connectors().size(), 1u);
  EXPECT_EQ(store.all_connectors()[0].name, "x");
  ASSERT_EQ(store.all_configurations().size(), 1u);
  EXPECT_TRUE(store.all_configurations()[0].is_default);
  EXPECT_EQ(store.all_agents().size(), 1u);

  // Stored verbatim and found by exactly that text.
  for (const auto& text : hostile) {
    SCOPED_TRACE(text);
    // Each text is saved beside x and the earlier texts under the same version and agent. Were %
    // taken as a pattern, get_connector would meet several records and raise instead of returning
    // the one just stored.
    const auto stored = saved(connector_named(text, "1.0", "agent-1"));
    const auto found = store.get_connector(text, "1.0", "agent-1");
    EXPECT_EQ(found.id, stored.id);
    EXPECT_EQ(found.name, text);
  }
  // Eight texts and the first connector x make nine records, so storing the DROP and DELETE texts
  // removed nothing either.
  EXPECT_EQ(store.all_connectors().size(), hostile.size() + 1);
}

// In SQL a comparison with = against NULL is never true, so none needs a comparison of its own.
// This test fixes its meaning: none selects the records without an agent, not all records and not
// no record.
TEST_F(StoreTest, NoneMatchesTheRecordsWhoseFieldIsEmpty) {
  const auto unowned = saved(connector_named("x", "1.0", std::nullopt));
  const auto owned = saved(connector_named("x", "1.0", "agent-1"));
  // The two configurations share connector, config_id and default flag and differ only in the
  // agent, so a look-up or clearing that ignored the agent would touch both.
  auto loose = configuration_of(owned.id, "cfg", std::nullopt, true);
  auto bound = configuration_of(owned.id, "cfg", "agent-1", true);
  store.save_configuration(loose);
  store.save_configuration(bound);

  const auto matching = store.connectors_matching("x", "1.0", nullptr);
  ASSERT_EQ(matching.size(), 1u);
  EXPECT_EQ(matching[0].id, unowned.id);
  EXPECT_EQ(store.get_connector("x", "1.0", nullptr).id, unowned.id);
  EXPECT_EQ(store.get_connector("x", "1.0", "agent-1").id, owned.id);

  const auto configurations = store.configurations_with_config_id_and_agent("cfg", nullptr);
  ASSERT_EQ(configurations.size(), 1u);
  EXPECT_EQ(configurations[0].pk, loose.pk);

  // None here means the configurations without an agent, not those of every agent: loose loses its
  // default flag and bound keeps it.
  store.clear_default_configurations(owned.id, nullptr);
  EXPECT_FALSE(store.configuration_with_pk(loose.pk)->is_default);
  EXPECT_TRUE(store.configuration_with_pk(bound.pk)->is_default);

  // A none name or config_id names no record here: no stored name or config_id is empty.
  EXPECT_TRUE(store.connectors_matching(nullptr, "1.0", nullptr).empty());
  EXPECT_FALSE(store.first_configuration_with_config_id(nullptr).has_value());
}

// An id may arrive as a number or as text made of digits. None is accepted and matches nothing,
// while anything else raises before a record is read or changed.
TEST_F(StoreTest, IdArgumentsAreNumbersOrDigitTextAndNoneMatchesNothing) {
  const auto connector = saved(connector_named("x", "1.0", "agent-1"));
  auto configuration = configuration_of(connector.id, "cfg", "agent-1");
  store.save_configuration(configuration);
  host::Operation operation{0, connector.id, Value{{"name", "op"}}};
  store.save_operation(operation);

  // The connector has one configuration and one operation, so the same id must find exactly one
  // record in all three look-ups. The key plus one is well formed but belongs to no record, which
  // gives empty results and no error.
  const std::vector<std::pair<Value, bool>> matching = {
      {Value(connector.id), true},
      {Value(std::to_string(connector.id)), true},
      {Value(static_cast<std::uint64_t>(connector.id)), true},
      {Value(connector.id + 1), false},
      {Value(nullptr), false},
  };
  for (const auto& [id, matches] : matching) {
    SCOPED_TRACE(id.dump());
    EXPECT_EQ(store.connectors_with_id(id).size(), matches ? 1u : 0u);
    EXPECT_EQ(store.configurations_of_connector(id).size(), matches ? 1u : 0u);
    EXPECT_EQ(store.first_operation_of_connector(id).has_value(), matches);
  }
  // A none id is no error for a change either: the 5 is added to no record, and the count stays 0.
  store.add_to_config_count(nullptr, 5);
  EXPECT_EQ(store.get_connector_by_id(connector.id).config_count, 0);

  // The refused value is quoted in the message, with true spelled True. A mapping is only called a
  // mapping, so a password inside it does not reach the error text. Empty text is refused rather
  // than taken as none, and the twenty nines exceed the largest 64-bit key, 9223372036854775807.
  const std::vector<std::pair<Value, std::string>> refused = {
      {Value("abc"), "Field 'id' expected a number but got 'abc'."},
      {Value(""), "Field 'id' expected a number but got ''."},
      {Value("-1"), "Field 'id' expected a number but got '-1'."},
      {Value(" 1"), "Field 'id' expected a number but got ' 1'."},
      {Value("1 OR 1=1"), "Field 'id' expected a number but got '1 OR 1=1'."},
      {Value(1.5), "Field 'id' expected a number but got '1.5'."},
      {Value(true), "Field 'id' expected a number but got 'True'."},
      {Value("99999999999999999999"),
       "Field 'id' expected a number but got '99999999999999999999'."},
      {Value::object({{"password", "s3cret"}}), "Field 'id' expected a number but got a mapping."},
  };
  for (const auto& [refused_id, text] : refused) {
    const Value& id = refused_id;  // Clang 14 cannot capture a structured binding
    SCOPED_TRACE(id.dump());
    // All six calls that take an id share one rule, so each refused value runs through each of
    // them and must raise the same text.
    const std::vector<std::function<void()>> calls = {
        [&] { store.connectors_with_id(id); },
        [&] { store.get_connector_by_id(id); },
        [&] { store.add_to_config_count(id, 1); },
        [&] { store.configurations_of_connector(id); },
        [&] { store.clear_default_configurations(id, "agent-1"); },
        [&] { static_cast<void>(store.first_operation_of_connector(id)); },
    };
    for (const auto& call : calls) {
      try {
        call();
        // Reached only when the call did not raise. The failure is recorded without leaving the
        // loop, so the remaining calls and values are still tried.
        ADD_FAILURE() << "accepted " << id.dump();
      } catch (const host::DataLayerError& error) {
        EXPECT_EQ(std::string(error.what()), text);
      }
    }
  }
  // Each refused value was also passed to add_to_config_count with 1; a count above 0 would mean
  // that one of them had been applied.
  EXPECT_EQ(store.get_connector_by_id(connector.id).config_count, 0);
}

// The get calls demand exactly one record and raise for none or several, while connectors_matching
// returns whatever it finds and first_agent settles for one.
TEST_F(StoreTest, SingleRecordLookUpsRaiseNotFoundAndSeveralFound) {
  EXPECT_THROW(store.get_connector("x", "1.0", "agent-1"), host::Connector::DoesNotExist);
  try {
    // The text is checked as well as the type, so EXPECT_THROW would not be enough here.
    store.get_connector_by_id(42);
    ADD_FAILURE() << "found a connector in an empty store";
  } catch (const host::Connector::DoesNotExist& error) {
    EXPECT_STREQ(error.what(), "Connector matching query does not exist.");
  }
  // The same name, version and agent may be stored twice: the store does not enforce uniqueness,
  // and the look-up has to report the duplicate.
  saved(connector_named("x", "1.0", "agent-1"));
  saved(connector_named("x", "1.0", "agent-1"));
  EXPECT_THROW(store.get_connector("x", "1.0", "agent-1"),
               host::Connector::MultipleObjectsReturned);
  EXPECT_EQ(store.connectors_matching("x", "1.0", "agent-1").size(), 2u);

  EXPECT_THROW(store.get_agent("agent-1"), host::Agent::DoesNotExist);
  // Both agents carry id 0 and still end up as two records, so an id of 0 makes save_agent add a
  // record under a new key instead of replacing one.
  host::Agent first{0, "agent-1", "one", false};
  host::Agent second{0, "agent-1", "two", false};
  store.save_agent(first);
  EXPECT_EQ(store.get_agent("agent-1").name, "one");
  store.save_agent(second);
  EXPECT_THROW(store.get_agent("agent-1"), host::Agent::MultipleObjectsReturned);
  // With duplicates first_agent does not raise; it returns the one saved first.
  EXPECT_EQ(store.first_agent("agent-1")->id, first.id);
}

// No reference gives no agent, but a reference to an unknown agent raises. That differs from
// first_agent, which answers an unknown id with an empty optional.
TEST_F(StoreTest, ResolvingAnAgentReference) {
  host::Agent agent{0, "agent-1", "one", true};
  store.save_agent(agent);
  EXPECT_FALSE(store.resolve_agent(std::nullopt).has_value());
  EXPECT_EQ(store.resolve_agent("agent-1")->name, "one");
  EXPECT_THROW(static_cast<void>(store.resolve_agent("agent-2")), host::Agent::DoesNotExist);
}

// Each round of a thread adds exactly 1 in total, either as +2 and -1 or as +1, so 8 threads with
// 200 rounds must end at 1600. A count that was read, raised in memory and written back would lose
// changes when two threads overlap.
TEST_F(StoreTest, OverlappingCountChangesAreAllKept) {
  const auto connector = saved(connector_named("x", "1.0", "agent-1"));
  constexpr int kThreads = 8;
  constexpr int kChangesPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable t is copied because it changes while the threads run. The store and the
    // connector can be captured by reference, as all threads are joined before they go out of
    // scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kChangesPerThread; ++i) {
        // Half the threads raise by two and lower by one, the others raise by one.
        if (t % 2 == 0) {
          store.add_to_config_count(connector.id, 2);
          // The id is passed as text here, so both accepted forms must reach the same record under
          // load.
          store.add_to_config_count(std::to_string(connector.id), -1);
        } else {
          store.add_to_config_count(connector.id, 1);
        }
        store.connectors_with_id(connector.id);  // readers meet the writers
      }
    });
  }
  // Joining comes before the check because the count is final only then, and because destroying a
  // thread that is still joinable ends the program.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(store.get_connector_by_id(connector.id).config_count, kThreads * kChangesPerThread);
}

// A handler that read a connector earlier writes only its remote status: a count changed since
// stays, and a connector deleted since is not stored again.
TEST_F(StoreTest, UpdatingARemoteStatusTouchesNothingElseAndNeverBringsARecordBack) {
  auto connector = connector_named("x", "1.0", "agent-1");
  connector.label = "X";
  connector = saved(connector);
  // The stored count is now 3 while the local connector still holds 0. Saving that copy whole
  // would set the count back, which is why the status has a call of its own.
  store.add_to_config_count(connector.id, 3);
  const Value failed = {{"status", "failed"}, {"message", "rpm not found"}};

  store.update_connector_remote_status(connector.id, failed);

  const auto stored = store.get_connector_by_id(connector.id);
  EXPECT_EQ(stored.remote_status, failed);
  EXPECT_EQ(stored.config_count, 3);
  EXPECT_EQ(stored.label, "X");
  EXPECT_EQ(stored.agent, "agent-1");

  // None is stored as the new status; it does not mean that the old one stays.
  store.update_connector_remote_status(connector.id, nullptr);
  EXPECT_EQ(store.get_connector_by_id(connector.id).remote_status, nullptr);

  // The update must raise for a missing record and not insert one, and the empty store at the end
  // shows that nothing came back.
  store.delete_connector(connector.id);
  EXPECT_THROW(store.update_connector_remote_status(connector.id, failed),
               host::Connector::DoesNotExist);
  EXPECT_TRUE(store.all_connectors().empty());
}

// The third argument of latest_execute_action is a status to leave out. The requests differ in
// configuration, action and status so that each of the three conditions decides at least one
// result.
TEST_F(StoreTest, LatestExecuteActionIsTheNewestNotExcluded) {
  const Value in_progress = Value{{"status", "in-progress"}};
  std::vector<host::ExecuteAction> requests = {
      request_of("cfg", "health_check", Value{{"status", "finished"}, {"message", "ok"}}),  // 0
      request_of("cfg", "health_check", Value{{"status", "failed"}}),                       // 1
      request_of("cfg", "health_check", in_progress),                                       // 2
      request_of("other", "health_check", Value{{"status", "finished"}}),                   // 3
      request_of("cfg", "execute_action", Value{{"status", "finished"}}),                   // 4
  };
  // Iterates by reference, because the save writes each new key into the element and the checks
  // below compare against those ids.
  for (auto& request : requests) store.save_execute_action(request);

  // Requests 0, 1 and 2 fit. The newest, 2, is in progress and left out, so 1 is the answer; 4 is
  // newer still but has another action.
  auto latest = store.latest_execute_action("cfg", "health_check", "in-progress");
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(latest->id, requests[1].id);
  // With failed left out instead, 1 drops out and the newest fitting request is 2, although it is
  // still in progress.
  EXPECT_EQ(store.latest_execute_action("cfg", "health_check", "failed")->id, requests[2].id);
  EXPECT_EQ(store.latest_execute_action("other", "health_check", "in-progress")->id,
            requests[3].id);
  EXPECT_FALSE(store.latest_execute_action("none-such", "health_check", "in-progress"));

  // A remote status without a "status" entry is never excluded.
  auto plain = request_of("cfg", "health_check", "in-progress");
  store.save_execute_action(plain);
  // The remote status is the bare text in-progress, equal to the excluded word, yet the request is
  // found: only a status entry inside a mapping is compared.
  EXPECT_EQ(store.latest_execute_action("cfg", "health_check", "in-progress")->id, plain.id);
  auto empty = request_of("cfg", "health_check", nullptr);
  store.save_execute_action(empty);
  // A none status needs care in SQL, where NULL <> 'in-progress' is not true and a plain
  // comparison would drop the record.
  EXPECT_EQ(store.latest_execute_action("cfg", "health_check", "in-progress")->id, empty.id);

  // Only requests still in progress: nothing to report.
  for (int i = 0; i < 2; ++i) {
    auto pending = request_of("fresh", "health_check", in_progress);
    store.save_execute_action(pending);
  }
  EXPECT_FALSE(store.latest_execute_action("fresh", "health_check", "in-progress"));
}

TEST_F(StoreTest, AnAnswerChangesOnlyItsRequestsOutcomeFields) {
  // Both requests have the same configuration, action and status, so only the id can tell which
  // one the answer belongs to.
  auto answered = request_of("cfg", "health_check", Value{{"status", "in-progress"}});
  answered.request_payload = Value{{"kept", true}};
  // A known starting value, so that the 42 read back below must come from the answer.
  answered.modified = 10;
  auto other = request_of("cfg", "health_check", Value{{"status", "in-progress"}});
  store.save_execute_action(answered);
  store.save_execute_action(other);
  const Value result = Value{{"status", "Available"}, {"_status", true}};
  const Value finished = Value{{"status", "finished"}};

  // The id is given as text made of digits, as in the other id calls. True means that a request
  // with this id was found and updated.
  EXPECT_TRUE(
      store.record_execute_action_answer(std::to_string(answered.id), result, finished, 42));

  // The requests come back in the order they were saved, so index 0 is the answered one and index
  // 1 must be unchanged.
  const auto requests = store.all_execute_actions();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].result, result);
  EXPECT_EQ(requests[0].remote_status, finished);
  EXPECT_EQ(requests[0].modified, 42);
  EXPECT_EQ(requests[0].request_payload, answered.request_payload);
  EXPECT_EQ(requests[0].configuration, "cfg");
  EXPECT_EQ(requests[1].remote_status, other.remote_status);
  EXPECT_TRUE(requests[1].result.is_null());
  // Before the answer both requests were in progress and neither would be found. Now the older one
  // is finished and is returned, although a newer one exists.
  EXPECT_EQ(store.latest_execute_action("cfg", "health_check", "in-progress")->id, answered.id);

  // One past the last key and none are both valid ids without a record: the result is false and no
  // error is raised.
  for (const Value& unknown : {Value(other.id + 1), Value(nullptr)}) {
    EXPECT_FALSE(store.record_execute_action_answer(unknown, result, finished, 50)) << unknown;
  }
  // Text that is not a number raises instead of returning false, so a malformed id is not mistaken
  // for an unknown request.
  EXPECT_THROW(static_cast<void>(store.record_execute_action_answer("1; DROP TABLE execute_actions",
                                                                    result, finished, 50)),
               host::DataLayerError);
}

TEST_F(StoreTest, RecordsComeBackAsCopiesInKeyOrder) {
  // Saved as b and then a, so that an order by name would be the reverse of the order by key.
  auto first = saved(connector_named("b", "1.0", "agent-1"));
  auto second = saved(connector_named("a", "1.0", "agent-1"));
  ASSERT_LT(first.id, second.id);

  // Taken before the count changes. A held record does not follow the store, and renaming it in
  // memory does not reach the store until it is saved.
  auto held = store.get_connector_by_id(first.id);
  store.add_to_config_count(first.id, 3);
  EXPECT_EQ(held.config_count, 0);
  held.name = "changed in memory";
  EXPECT_EQ(store.get_connector_by_id(first.id).name, "b");

  const auto all = store.all_connectors();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, first.id);
  EXPECT_EQ(all[1].id, second.id);

  // A deleted record keeps its values and comes back under its key when saved again.
  auto deleted = store.get_connector_by_id(first.id);
  store.delete_connector(first.id);
  EXPECT_TRUE(store.connectors_with_id(first.id).empty());
  EXPECT_EQ(deleted.name, "b");
  // The id is not 0 but its record is gone, so the save has to insert under that id instead of
  // updating nothing. The count of 3 returns with it, because the copy was read after the change.
  store.save_connector(deleted);
  EXPECT_EQ(deleted.id, first.id);
  EXPECT_EQ(store.get_connector_by_id(first.id).config_count, 3);
}

TEST_F(StoreTest, SavingUpdatesEveryField) {
  // Starts from a saved record so that the second save takes the update path. A column left out of
  // the update would come back with its old value.
  auto connector = saved(connector_named("x", "1.0", "agent-1"));
  connector.name = "y";
  connector.version = "2.0";
  connector.label = "Y";
  connector.agent = std::nullopt;
  connector.status = "Completed";
  connector.remote_status = Value{{"status", "finished"}, {"message", "done"}};
  connector.active = false;
  connector.metadata = Value{{"rpm_installed", true}, {"ingestion_modes", {"notification"}}};
  connector.config_schema = Value{{"fields", Value::array({Value{{"name", "password"}}})}};
  connector.config_count = 7;
  connector.install_result = Value{{"message", "installed"}};
  connector.system = true;
  connector.playbook_collections = Value::array({Value{{"@id", "/api/3/x"}, {"image", "/i"}}});
  connector.rpm_name = "tarvo-connector-y-2.0";
  connector.rpm_full_name = "tarvo-connector-y-2.0-1.el7.x86_64";
  const auto id = connector.id;
  store.save_connector(connector);
  EXPECT_EQ(connector.id, id);

  const auto stored = store.get_connector_by_id(id);
  EXPECT_EQ(stored.name, "y");
  EXPECT_EQ(stored.version, "2.0");
  EXPECT_EQ(stored.label, "Y");
  EXPECT_FALSE(stored.agent.has_value());
  EXPECT_EQ(stored.status, "Completed");
  EXPECT_EQ(stored.remote_status, connector.remote_status);
  EXPECT_FALSE(stored.active);
  EXPECT_EQ(stored.metadata, connector.metadata);  // key order kept
  EXPECT_EQ(stored.config_schema, connector.config_schema);
  EXPECT_EQ(stored.config_count, 7);
  EXPECT_EQ(stored.install_result, connector.install_result);
  EXPECT_TRUE(stored.system);
  EXPECT_EQ(stored.playbook_collections, connector.playbook_collections);
  EXPECT_EQ(stored.rpm_name, connector.rpm_name);
  EXPECT_EQ(stored.rpm_full_name, connector.rpm_full_name);
  // Still one record, so the second save replaced the first and did not add another.
  EXPECT_EQ(store.all_connectors().size(), 1u);
}

TEST_F(StoreTest, DeletingAConnectorTakesItsConfigurationsAlong) {
  // Both ways are held as the same std::function type, since two lambdas have different types and
  // could not stand in one braced list.
  const std::function<void(SqliteRecordStore&, const host::Connector&)> by_id =
      [](SqliteRecordStore& records, const host::Connector& connector) {
        records.delete_connector(connector.id);
      };
  const std::function<void(SqliteRecordStore&, const host::Connector&)> by_identity =
      [](SqliteRecordStore& records, const host::Connector& connector) {
        // Dereferencing the agent requires that it is set, which holds for both connectors below.
        records.delete_connectors_matching(connector.name, connector.version, *connector.agent);
      };
  for (const auto& delete_it : {by_id, by_identity}) {
    // Each way of deleting gets a store of its own, so records left by the first pass cannot
    // affect the counts of the second.
    SqliteRecordStore records(":memory:");
    host::Connector doomed = connector_named("doomed", "1.0", "agent-1");
    host::Connector kept = connector_named("kept", "1.0", "agent-1");
    records.save_connector(doomed);
    records.save_connector(kept);
    // Must follow save_connector, because doomed.id is the real key only after that.
    host::Configuration of_doomed = configuration_of(doomed.id, "c-1", "agent-1");
    host::Configuration of_kept = configuration_of(kept.id, "c-2", "agent-1");
    records.save_configuration(of_doomed);
    records.save_configuration(of_kept);

    delete_it(records, doomed);

    EXPECT_TRUE(records.configurations_of_connector(doomed.id).empty());
    // Exactly the configuration of the other connector remains, so the delete reached no further
    // than its own connector.
    ASSERT_EQ(records.all_configurations().size(), 1u);
    EXPECT_EQ(records.all_configurations().front().config_id, "c-2");
  }
}

TEST(FileStore, RecordsSurviveReopening) {
  // The process id in the name keeps test runs that happen at the same time apart.
  const auto path = std::filesystem::temp_directory_path() /
                    ("store-test-" + std::to_string(::getpid()) + ".sqlite3");
  // A file left by an earlier run under the same process id would bring in old records and spoil
  // the counts.
  std::filesystem::remove(path);
  std::int64_t connector_id = 0;
  std::int64_t request_id = 0;
  {
    // The block ends the life of the first store before the second one opens the file, so the
    // second reads what was written to disk.
    SqliteRecordStore store(path.string());
    host::Agent agent{0, "agent-1", "one", true};
    store.save_agent(agent);
    auto connector = connector_named("x", "1.0", "agent-1");
    connector.metadata = Value{{"z", 1}, {"a", 2}};
    store.save_connector(connector);
    connector_id = connector.id;
    auto configuration = configuration_of(connector.id, "cfg", "agent-1", true);
    configuration.config = Value{{"password", "encrypted"}, {"host", "h"}};
    store.save_configuration(configuration);
    auto request = request_of("cfg", "health_check", "in-progress");
    request.modified = 1700000000;
    store.save_execute_action(request);
    request_id = request.id;
    // Checked while the store is open: the file belongs to SQLite's write-ahead logging and is
    // normally removed when the last connection closes.
    EXPECT_TRUE(std::filesystem::exists(path.string() + "-wal"));
  }
  {
    SqliteRecordStore store(path.string());
    EXPECT_EQ(store.get_agent("agent-1").name, "one");
    const auto connector = store.get_connector_by_id(connector_id);
    EXPECT_EQ(connector.metadata, Value::parse(R"({"z":1,"a":2})"));
    const auto configuration = store.first_configuration_with_config_id("cfg");
    ASSERT_TRUE(configuration.has_value());
    EXPECT_EQ(configuration->config, Value::parse(R"({"password":"encrypted","host":"h"})"));
    EXPECT_TRUE(configuration->is_default);
    const auto requests = store.all_execute_actions();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, request_id);
    EXPECT_EQ(requests[0].remote_status, "in-progress");
    EXPECT_EQ(requests[0].modified, 1700000000);

    // A key once given is never given again, even after its record is deleted.
    store.delete_connector(connector_id);
    auto next = connector_named("y", "1.0", "agent-1");
    store.save_connector(next);
    // The deleted connector was the only one and so had the highest key. A plain SQLite rowid
    // would be given out again here, and an old reference would then point to the new connector.
    EXPECT_GT(next.id, connector_id);
  }
  // The store is closed by now. Removing a file that does not exist is no error, so the two side
  // files need no check.
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
}

TEST(FileStore, AnUnopenableDatabaseRaisesDataLayerError) {
  // SQLite can create a missing file but not a missing folder, so opening must fail, and the
  // constructor has to report it as a DataLayerError.
  const auto path =
      std::filesystem::temp_directory_path() / "no-such-folder-for-the-store" / "store.sqlite3";
  EXPECT_THROW(SqliteRecordStore(path.string()), host::DataLayerError);
}

}  // namespace
