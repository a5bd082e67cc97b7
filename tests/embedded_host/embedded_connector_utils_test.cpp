// The embedded connector utilities: bus sends, the lazily built cipher, connector code, the
// platform decisions and their overrides, configuration shapes, connector folders and the
// connector record of an installed package.
#include "integrations/embedded_host/embedded_connector_utils.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/configuration_serializer.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::embedded_host::ConnectorRegistry;
using integrations::embedded_host::EmbeddedConnectorUtils;
using integrations::embedded_host::FileSettings;
using integrations::embedded_host::InProcessBus;
using integrations::embedded_host::PasswordCipher;
using integrations::embedded_host::RecordConfigurationSerializer;
using integrations::embedded_host::SqliteRecordStore;

// The schema is parsed on the first call and kept in a static, so the returned reference stays
// valid for the whole run. Its two field types let a test hold a plain value beside one that is to
// be encrypted.
const Value& password_schema() {
  static const Value schema = Value::parse(R"({"fields": [
    {"name": "host", "type": "text"}, {"name": "password", "type": "password"}]})");
  return schema;
}

// Code that tells itself apart from the registry's default code.
class RecognisableCode final : public host::ConnectorCode {
 public:
  void on_add_config(const Value&, const Value&) override {}
  void on_update_config(const Value&, const Value&, const Value&) override {}
  void on_delete_config(const Value&) override {}
  // The status differs from the "Available" that the registry's default code answers, so the two
  // objects can be told apart by their reply as well as by their address.
  Value verify_health(const Value&, const Value&) override { return {{"status", "Registered"}}; }
};

// GoogleTest builds a new fixture object for each TEST_F, so every test using it starts with an
// empty in-memory store, an empty bus, no registered code and a key of its own.
class UtilsTest : public ::testing::Test {
 protected:
  SqliteRecordStore store{":memory:"};
  // The key is random, so no expectation may rest on a fixed ciphertext; the tests compare
  // decrypted text, or the sealed text with itself.
  FileSettings settings{Value{{"PASSWORD_KEY", PasswordCipher::generate_key_hex()}}};
  InProcessBus bus;
  ConnectorRegistry registry;
  // Must stay the last member: it is built from the four above, and members are constructed in the
  // order of their declaration and destroyed in reverse.
  EmbeddedConnectorUtils utils{store, settings, bus, registry};

  host::Connector saved_connector(const std::string& name = "mail",
                                  const std::string& version = "1.0.0") {
    host::Connector connector;
    connector.name = name;
    connector.version = version;
    connector.agent = "self-agent";
    connector.config_schema = password_schema();
    // The callers rely on this call writing the new id into its argument, because the returned
    // connector's id is what links configurations to it.
    store.save_connector(connector);
    return connector;
  }

  // Stores a configuration the way get_configuration later finds it, with the password already
  // sealed. The config is taken by value, so encrypting it in place leaves the caller's mapping in
  // plain text.
  host::Configuration saved_configuration(const host::Connector& connector, std::string config_id,
                                          std::string name, Value config, bool is_default) {
    host::Configuration configuration;
    configuration.config_id = std::move(config_id);
    configuration.name = std::move(name);
    configuration.connector = connector.id;
    configuration.agent = connector.agent;
    configuration.is_default = is_default;
    // Encryption works in place and has to come before the move below; afterwards config no longer
    // holds the values.
    utils.encrypt_password(password_schema(), config);
    configuration.config = std::move(config);
    store.save_configuration(configuration);
    return configuration;
  }
};

TEST_F(UtilsTest, BroadcastPublishesACopyOfThePayloadWithItsTarget) {
  host::Agent agent;
  agent.agent_id = "agent-7";
  bus.keep_messages(2);
  Value payload = {{"config_id", "c1"}};
  utils.broadcast_message(payload, "configure_connector_ack",
                          "receiveRemoteConnectorInstructionRequest", "POST", agent);
  utils.broadcast_message(payload, "health_check_ack", "receiveRemoteConnectorExecutionRequest",
                          std::nullopt, std::nullopt);
  payload["config_id"] = "changed after sending";

  const auto sent = bus.messages_of_kind("broadcast");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].fields, Value::parse(R"({"payload": {"config_id": "c1"},
      "name": "configure_connector_ack", "method": "receiveRemoteConnectorInstructionRequest",
      "verb": "POST", "target": "agent-7"})"));
  EXPECT_EQ(sent[1].fields, Value::parse(R"({"payload": {"config_id": "c1"},
      "name": "health_check_ack", "method": "receiveRemoteConnectorExecutionRequest",
      "verb": null, "target": null})"));
}

TEST_F(UtilsTest, BroadcastOfAMovedPayloadIsTheMessageOfALentOne) {
  host::Agent agent;
  agent.agent_id = "agent-7";
  bus.keep_messages(2);
  const Value payload = {
      {"name", "upgrade"},
      {"nested", {{"upgrade_file_content", Value::binary(std::vector<std::uint8_t>{'a', 'b'})}}}};
  utils.broadcast_message(payload, "agent_upgrade_request",
                          "receiveRemoteConnectorExecutionRequest", "POST", agent);
  Value handed_over = payload;
  utils.broadcast_message_moved(std::move(handed_over), "agent_upgrade_request",
                                "receiveRemoteConnectorExecutionRequest", "POST", agent);

  const auto sent = bus.messages_of_kind("broadcast");
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].fields, Value::parse(R"({"payload": {"name": "upgrade",
      "nested": {"upgrade_file_content": "YWI="}}, "name": "agent_upgrade_request",
      "method": "receiveRemoteConnectorExecutionRequest", "verb": "POST", "target": "agent-7"})"));
  EXPECT_EQ(sent[1].fields, sent[0].fields);
}

TEST_F(UtilsTest, EncryptsUnderTheKeyOfTheSettings) {
  Value config = {{"host", "h"}, {"password", "s3cret"}};
  utils.encrypt_password(password_schema(), config);
  const auto sealed = config["password"].get<std::string>();
  // Decrypts with a second cipher built from the same settings, which proves that the sealing key
  // came from PASSWORD_KEY and not from one private to the utilities.
  EXPECT_EQ(PasswordCipher::from_settings(settings).decrypt(sealed), "s3cret");

  // Six asterisks stand for a password left unchanged by the sender. update_pwd_field puts the
  // stored one in their place, and since config is still sealed at this point, the expected
  // "s3cret" shows that it decrypts on the way.
  Value update = {{"host", "h2"}, {"password", "******"}};
  utils.update_pwd_field(update, config, password_schema());
  EXPECT_EQ(update["password"], "s3cret");

  // Has to follow the update above, because it turns config itself back into plain text.
  utils.decrypt_password(config, password_schema());
  EXPECT_EQ(config["password"], "s3cret");
}

// Uses no fixture, since the fixture's settings already contain a key and the missing-key case
// could not arise.
TEST(EmbeddedConnectorUtils, BuildsTheCipherOnlyOnceAKeyCanBeRead) {
  SqliteRecordStore store(":memory:");
  FileSettings settings;
  InProcessBus bus;
  ConnectorRegistry registry;
  EmbeddedConnectorUtils utils(store, settings, bus, registry);
  Value config = {{"password", "s3cret"}};

  // Constructing the utilities without a key is accepted; the first use is what throws. The next
  // line checks that the failed call left the value as it was.
  EXPECT_THROW(utils.encrypt_password(password_schema(), config), host::ConnectorError);
  EXPECT_EQ(config["password"], "s3cret");

  const auto key = PasswordCipher::generate_key_hex();
  // The key arrives after a failed attempt, so that failure must not be remembered: the next call
  // has to read the settings again.
  settings.set("PASSWORD_KEY", key);
  utils.encrypt_password(password_schema(), config);
  // The cipher is kept: a key changed afterwards does not replace it.
  settings.set("PASSWORD_KEY", PasswordCipher::generate_key_hex());
  // The password was sealed under the first key. Had the cipher been rebuilt from the second, this
  // call could not give back "s3cret".
  utils.decrypt_password(config, password_schema());
  EXPECT_EQ(config["password"], "s3cret");
}

TEST_F(UtilsTest, HandsOutRegisteredCodeOrTheSharedDefault) {
  const auto code = std::make_shared<RecognisableCode>();
  registry.register_code("mail", "1.0.0", code);
  const auto connector = saved_connector();

  // Compares pointers: the very object that was registered is handed out, found by the exact pair
  // of name and version.
  EXPECT_EQ(utils.get_connector_instance("mail", "1.0.0", connector), code);
  const auto other_version = utils.get_connector_instance("mail", "2.0.0", connector);
  const auto other_name = utils.get_connector_instance("chat", "1.0.0", connector);
  EXPECT_NE(other_version, code);
  // One default object serves both unregistered pairs, so the default code must hold no state that
  // belongs to a single connector.
  EXPECT_EQ(other_version, other_name);
  EXPECT_EQ(other_version->verify_health(Value::object(), true), Value({{"status", "Available"}}));
  // A null pointer is refused at registration, before a later lookup could hand it to a caller
  // that dereferences it.
  EXPECT_THROW(registry.register_code("mail", "1.0.0", nullptr), std::invalid_argument);
}

TEST_F(UtilsTest, PlatformDecisionsHaveSingleNodeDefaults) {
  EXPECT_EQ(utils.is_active_primary(), Value::array({true, "self-agent"}));
  // SELF_ID is read at each call: changing it after construction changes the answer without
  // rebuilding the utilities.
  settings.set("SELF_ID", "renamed-node");
  EXPECT_EQ(utils.is_active_primary(), Value::array({true, "renamed-node"}));
  EXPECT_EQ(utils.check_broadcast_to_cluster(), Value::array({false, false, nullptr}));
  // EXPECT_THROW would check only the type. The catch block is needed to compare the text, and
  // ADD_FAILURE covers the path on which nothing is thrown.
  try {
    utils.get_response_primary("primary", "/api/x", "POST", "{}");
    ADD_FAILURE() << "a single node forwarded a request";
  } catch (const host::ConnectorError& error) {
    EXPECT_STREQ(error.what(), "no active primary node to forward to: this host is a single node");
  }
}

TEST_F(UtilsTest, PlatformDecisionsGiveBackWhatWasSet) {
  const Value primary = Value::array({false, "node-2"});
  const Value answer = {{"forwarded", true}};
  const Value cluster = Value::array({true, false, "remove mail"});
  // Two elements where the default decision has three. The setter must hand back the value as
  // given, without checking or completing its shape.
  const Value odd_cluster = Value::array({true, false});
  utils.set_active_primary(primary);
  utils.set_primary_answer(answer);
  utils.set_cluster_decision(cluster);
  EXPECT_EQ(utils.is_active_primary(), primary);
  // None of these arguments plays a part in the result: once an answer is set, it is returned
  // instead of the error a single node raises by default.
  EXPECT_EQ(utils.get_response_primary("node-2", "/api/x", "DELETE", std::nullopt), answer);
  EXPECT_EQ(utils.check_broadcast_to_cluster(), cluster);
  utils.set_cluster_decision(odd_cluster);
  EXPECT_EQ(utils.check_broadcast_to_cluster(), odd_cluster);
}

TEST_F(UtilsTest, GetConfigurationShapes) {
  const auto connector = saved_connector();
  saved_configuration(connector, "c1", "first", {{"host", "a"}, {"password", "pw-1"}}, false);
  // The stored mapping has a "name" key of its own. The record's name "second" must win over
  // "inner" in the result.
  saved_configuration(connector, "c2", "second",
                      {{"host", "b"}, {"password", "pw-2"}, {"name", "inner"}}, true);
  const auto other = saved_connector("chat");
  // A default configuration on another connector. It must appear in none of the results, so the
  // search for a default has to be limited to the connector asked for.
  saved_configuration(other, "c3", "elsewhere", {{"password", "pw-3"}}, true);

  // The expected shape is the decrypted config with config_id and name added at the same level. In
  // the second value name stands before config_id, the order that results when an existing key is
  // overwritten in place and the new one is appended.
  const Value first =
      Value::parse(R"({"host": "a", "password": "pw-1", "config_id": "c1", "name": "first"})");
  const Value second =
      Value::parse(R"({"host": "b", "password": "pw-2", "name": "second", "config_id": "c2"})");

  // An unset config_id asks for all configurations of the connector. convert_to_dict then has
  // three states: true gives a mapping keyed by config_id, while false and unset both give a list.
  auto args = [&](std::optional<Value> config_id, std::optional<bool> convert_to_dict) {
    host::GetConfigurationArgs a;
    a.conn_id = connector.id;
    a.config_id = std::move(config_id);
    a.config_schema = password_schema();
    a.convert_to_dict = convert_to_dict;
    return a;
  };
  struct Case {
    const char* what;
    host::GetConfigurationArgs args;
    Value expected;
  };
  const std::vector<Case> cases = {
      {"the default", args("get_default_config", std::nullopt), second},
      {"by config_id", args("c1", std::nullopt), first},
      {"as a mapping", args(std::nullopt, true), {{"c1", first}, {"c2", second}}},
      {"as a list", args(std::nullopt, false), Value::array({first, second})},
      {"as a list by default", args(std::nullopt, std::nullopt), Value::array({first, second})},
  };
  for (const auto& c : cases) EXPECT_EQ(utils.get_configuration(c.args), c.expected) << c.what;

  auto encrypted = args("c1", std::nullopt);
  // Without decryption the caller gets the sealed text exactly as it is stored, which the
  // comparison with the store's own record confirms.
  encrypted.decrypt = false;
  const auto sealed = utils.get_configuration(encrypted)["password"].get<std::string>();
  EXPECT_TRUE(PasswordCipher::is_encrypted(sealed));
  EXPECT_EQ(store.first_configuration_with_config_id("c1")->config["password"], sealed);
}

TEST_F(UtilsTest, GetConfigurationRefusesAConfigurationThatIsNotThere) {
  const auto connector = saved_connector();
  saved_configuration(connector, "c1", "first", {{"password", "pw"}}, false);
  const auto other = saved_connector("chat");
  saved_configuration(other, "c9", "elsewhere", {{"password", "pw"}}, true);
  // Each id fails for a different reason: the connector has configurations but no default, "c9"
  // exists but belongs to the other connector, and "missing" exists nowhere.
  for (const Value& config_id : {Value("get_default_config"), Value("c9"), Value("missing")}) {
    host::GetConfigurationArgs args;
    args.conn_id = connector.id;
    args.config_id = config_id;
    args.config_schema = password_schema();
    EXPECT_THROW(utils.get_configuration(args), host::ConnectorError) << config_id;
  }
}

// The schema's password fields are read once for all the configurations decrypted, and only when
// one is: a malformed schema fails a fetch that decrypts a configuration, and no other.
TEST_F(UtilsTest, GetConfigurationReadsTheSchemaOnlyToDecrypt) {
  const auto empty = saved_connector();
  const auto configured = saved_connector("chat");
  saved_configuration(configured, "c1", "first", {{"password", "pw"}}, false);
  struct Case {
    const char* what;
    std::int64_t connector;
    bool decrypt;
    bool raises;
  };
  for (const Case& c : {Case{"no configuration to decrypt", empty.id, true, false},
                        Case{"a configuration decrypted", configured.id, true, true},
                        Case{"a configuration left encrypted", configured.id, false, false}}) {
    host::GetConfigurationArgs args;
    args.conn_id = c.connector;
    args.decrypt = c.decrypt;
    args.config_schema = {{"fields", "not a list"}};
    args.convert_to_dict = true;
    if (c.raises) {
      EXPECT_THROW(utils.get_configuration(args), host::ConnectorError) << c.what;
    } else {
      EXPECT_NO_THROW(utils.get_configuration(args)) << c.what;
    }
  }
}

TEST_F(UtilsTest, ConnectorFoldersStayInsideTheRoot) {
  const auto root = std::filesystem::temp_directory_path() / "connectors-root";
  // The root ends in a slash here, and the result must not contain a doubled one.
  settings.set("CONNECTORS_ROOT", root.string() + "/");
  EXPECT_EQ(utils.get_connector_path("mail", "1.0.0"), (root / "mail_1.0.0").string());
  // An empty version is accepted and leaves a trailing underscore, whereas an empty name is among
  // the refused cases below.
  EXPECT_EQ(utils.get_connector_path("mail", ""), (root / "mail_").string());
  // A relative root is kept as written; it is neither made absolute nor normalised, so "." gives
  // "./mail_1".
  settings.set("CONNECTORS_ROOT", "relative/root");
  EXPECT_EQ(utils.get_connector_path("mail-2", "2.1"), "relative/root/mail-2_2.1");
  settings.set("CONNECTORS_ROOT", ".");
  EXPECT_EQ(utils.get_connector_path("mail", "1"), "./mail_1");

  struct Case {
    std::string name;
    std::string version;
  };
  // Name and version are checked alike for separators, ".." and NUL characters. "a..b" is refused
  // although it names a single folder, because two adjacent dots are barred anywhere in the text.
  // The strings with a NUL need an explicit length, as a plain literal would end at it.
  const std::vector<Case> refused = {
      {"../x", "1"},
      {"a/b", "1"},
      {"/abs", "1"},
      {"..", "1"},
      {".", "1"},
      {"", "1"},
      {std::string("x\0y", 3), "1"},
      {"a..b", "1"},
      {"x", "../.."},
      {"x", "1/2"},
      {"x", ".."},
      {"x", "/etc"},
      {"x", std::string("1\0", 2)},
  };
  for (const auto& c : refused) {
    try {
      utils.get_connector_path(c.name, c.version);
      ADD_FAILURE() << "accepted name '" << c.name << "' version '" << c.version << "'";
    } catch (const host::ConnectorError& error) {
      EXPECT_STREQ(error.what(),
                   "connector name or version would lead outside the connectors root");
    }
  }
  // Name and version are acceptable here, so the error can only come from the empty root.
  settings.set("CONNECTORS_ROOT", "");
  EXPECT_THROW(utils.get_connector_path("mail", "1"), host::ConnectorError);
}

TEST_F(UtilsTest, InsertConnectorCreatesThenUpdatesTheRecordOfAnInstalledPackage) {
  // Both agents must be on record first, because insert_connector refuses an agent_id that the
  // store does not know.
  for (const char* agent_id : {"agent-1", "agent-2"}) {
    host::Agent agent;
    agent.agent_id = agent_id;
    store.save_agent(agent);
  }
  const Value info = Value::parse(R"({"name": "mail", "version": "1.0.0", "label": "Mail",
      "config_schema": {"fields": []}, "metadata": {"ingestion_modes": ["scheduled"]},
      "unrelated": true, "agent": "agent-1"})");
  // With true as the last argument a refusal is thrown rather than returned as an empty optional,
  // which is why the result is dereferenced at once.
  const auto created = *utils.insert_connector(info, Value::array(), true);
  EXPECT_NE(created.id, 0);
  EXPECT_EQ(created.label, "Mail");
  EXPECT_EQ(created.agent, "agent-1");
  // The info carries no status, so "Completed" is set by insert_connector itself.
  EXPECT_EQ(created.status, "Completed");
  EXPECT_EQ(created.config_schema, Value::parse(R"({"fields": []})"));

  // Puts the record into the state of an install under way. The second insert has to keep the
  // rpm_installed mark, which the info does not mention, yet replace the status.
  auto installed = store.get_connector_by_id(created.id);
  installed.metadata["rpm_installed"] = true;
  installed.status = "In-Progress";
  store.save_connector(installed);

  Value upgraded = info;
  upgraded["label"] = "Mail v2";
  upgraded["metadata"] = {{"ingestion_modes", Value::array({"notification"})}};
  upgraded["remote_status"] = {{"status", "finished"}, {"message", "installed"}};
  const auto updated = *utils.insert_connector(upgraded, Value::array(), true);
  EXPECT_EQ(updated.id, created.id);
  const auto stored = store.get_connector_by_id(created.id);
  EXPECT_EQ(stored.label, "Mail v2");
  EXPECT_EQ(stored.status, "Completed");
  // Metadata is merged key by key: ingestion_modes is replaced as a whole, so "scheduled" is gone,
  // and rpm_installed survives from the stored record.
  EXPECT_EQ(stored.metadata, Value::parse(R"({"ingestion_modes": ["notification"],
      "rpm_installed": true})"));
  EXPECT_EQ(stored.remote_status, upgraded["remote_status"]);

  // A record is identified by name, version and agent together. The same package on agent-2
  // therefore gets its own row, and agent-1 still has exactly one.
  Value on_agent_2 = info;
  on_agent_2["agent"] = "agent-2";
  const auto on_other_agent = *utils.insert_connector(on_agent_2, Value::array(), true);
  EXPECT_NE(on_other_agent.id, created.id);
  EXPECT_EQ(store.connectors_matching("mail", "1.0.0", "agent-1").size(), 1U);
}

TEST_F(UtilsTest, InsertConnectorRefusesWhatDescribesNoConnectorBeforeWritingAnything) {
  host::Agent agent;
  agent.agent_id = "agent-1";
  store.save_agent(agent);
  struct Case {
    const char* info;
    const char* config;
    const char* text;
  };
  const Case cases[] = {
      {R"({"version": "1"})", "[]", R"(the connector's info.json has no text "name")"},
      {R"({"name": "", "version": "1"})", "[]", R"(the connector's info.json has no text "name")"},
      {R"({"name": "mail"})", "[]", R"(the connector's info.json has no text "version")"},
      {R"({"name": 5, "version": "1"})", "[]", R"(the connector's info.json has no text "name")"},
      {R"({"name": "mail", "version": "1", "metadata": []})", "[]",
       R"(the connector's info.json has a "metadata" that is not a mapping)"},
      {"[]", "[]", "the connector's info must be a mapping, not array"},
      {R"({"name": "mail", "version": "1", "agent": "agent-9"})", "[]",
       "the installed connector's agent 'agent-9' is not known on this node"},
      {R"({"name": "mail", "version": "1", "agent": 7})", "[]",
       R"(the installed connector's "agent" is not an agent_id text but number)"},
      {R"({"name": "mail", "version": "1", "agent": "agent-1"})", "{}",
       "the installed connector's configurations must be a list, not object"},
      {R"({"name": "mail", "version": "1", "agent": "agent-1"})",
       R"([{"config_id": "c-1"}, {"name": "second"}])",
       "configuration 1 of the installed connector: config_id: This field is required."},
      {R"({"name": "mail", "version": "1", "agent": "agent-1"})",
       R"([{"config_id": "c-1", "config": "secret"}])",
       "configuration 0 of the installed connector: config: Expected a mapping but got text."},
      {R"({"name": "mail", "version": "1", "agent": "agent-1"})",
       R"([{"config_id": "c-1", "status": 2}])",
       R"(configuration 0 of the installed connector: status: "2" is not a valid choice.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.info) + " " + c.config);
    try {
      utils.insert_connector(Value::parse(c.info), Value::parse(c.config), true);
      ADD_FAILURE() << "accepted";
    } catch (const host::ConnectorError& error) {
      EXPECT_STREQ(error.what(), c.text);
    }
    EXPECT_EQ(utils.insert_connector(Value::parse(c.info), Value::parse(c.config), false),
              std::nullopt);
  }
  EXPECT_TRUE(store.all_connectors().empty());
  EXPECT_TRUE(store.all_configurations().empty());
}

// The master's copies are judged by the configuration serializer's rules: a value it refuses in a
// create is refused in an agent's report, and one it takes is taken.
TEST_F(UtilsTest, InsertConnectorJudgesEachReportedCopyAsTheConfigurationSerializerDoes) {
  host::Agent agent;
  agent.agent_id = "agent-1";
  store.save_agent(agent);
  const host::Connector connector = saved_connector();
  const Value info = {{"name", "mail"}, {"version", "2.0.0"}, {"agent", "agent-1"}};
  struct Case {
    const char* field;
    Value value;
    bool accepted;
  };
  const Case cases[] = {
      {.field = "status", .value = 2, .accepted = false},
      {.field = "status", .value = -1, .accepted = false},
      {.field = "status", .value = "one", .accepted = false},
      {.field = "status", .value = 0, .accepted = true},
      {.field = "default", .value = "yes", .accepted = false},
      {.field = "default", .value = "TRUE", .accepted = true},
      {.field = "name", .value = nullptr, .accepted = false},
      {.field = "name", .value = "", .accepted = true},
      {.field = "config_id", .value = "", .accepted = false},
      {.field = "config", .value = Value::array(), .accepted = false},
      {.field = "remote_status", .value = "finished", .accepted = false},
      {.field = "remote_status", .value = nullptr, .accepted = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value.dump());
    Value item = {{"config_id", "c-1"}};
    item[c.field] = c.value;
    Value create = item;
    create["connector"] = connector.id;
    RecordConfigurationSerializer serializer(store, nullptr, create, /*partial=*/false);
    EXPECT_EQ(serializer.is_valid(/*raise_exception=*/false), c.accepted);
    EXPECT_EQ(utils.insert_connector(info, Value::array({item}), false).has_value(), c.accepted);
  }
}

// The master keeps its own copy of each configuration the agent reported, found by config_id and
// agent, and counts what the connector then holds.
TEST_F(UtilsTest, InsertConnectorStoresTheReportedConfigurationsAsThisNodesCopies) {
  for (const char* agent_id : {"agent-1", "agent-2"}) {
    host::Agent agent;
    agent.agent_id = agent_id;
    store.save_agent(agent);
  }
  const Value info = Value::parse(R"({"name": "mail", "version": "1.0.0", "agent": "agent-1",
      "remote_status": {"status": "finished", "message": "installed"}})");
  // The connector is already on record with an unfinished remote status, so the insert has to
  // update this row and not add a second one.
  host::Connector earlier;
  earlier.name = "mail";
  earlier.version = "1.0.0";
  earlier.agent = "agent-1";
  earlier.remote_status = {{"status", "in-progress"}};
  store.save_connector(earlier);
  // A copy made earlier by a configuration acknowledgement, one of another agent with the same
  // config_id (of no connector), and one the report does not mention.
  host::Configuration stale;
  stale.config_id = "c-1";
  stale.name = "old name";
  stale.connector = earlier.id;
  stale.agent = "agent-1";
  store.save_configuration(stale);
  host::Configuration elsewhere = stale;
  // The copy was taken after stale was saved and carries its pk. Resetting it to 0 makes the save
  // create a new row instead of overwriting that one.
  elsewhere.pk = 0;
  elsewhere.agent = "agent-2";
  elsewhere.connector = std::nullopt;
  store.save_configuration(elsewhere);
  host::Configuration unreported = stale;
  unreported.pk = 0;
  unreported.config_id = "c-0";
  store.save_configuration(unreported);

  // The ids 41 and 42 and the connector 99 are numbers of the reporting agent's own database. This
  // node must keep its own pk and connector id, and store the sealed passwords unchanged.
  const Value config = Value::parse(R"([
      {"id": 41, "config_id": "c-1", "name": "main", "default": true,
       "config": {"password": "enc:abc"}, "connector": 99, "agent": "agent-1", "status": 1,
       "remote_status": null},
      {"id": 42, "config_id": "c-2", "name": "backup", "default": false,
       "config": {"password": "enc:def"}, "connector": 99, "agent": "agent-1", "status": 0}])");
  const auto recorded = *utils.insert_connector(info, config, true);

  EXPECT_EQ(recorded.id, earlier.id);
  EXPECT_EQ(recorded.remote_status, info["remote_status"]);
  // Three is c-1 updated, c-2 added and c-0 kept although the report does not mention it. The row
  // of agent-2 is linked to no connector and is not counted.
  EXPECT_EQ(recorded.config_count, 3);
  EXPECT_EQ(store.get_connector_by_id(earlier.id).config_count, 3);
  const auto copies = store.configurations_of_connector(earlier.id);
  ASSERT_EQ(copies.size(), 3U);
  // The indexes rely on the rows coming back in the order they were created: c-1 keeps its old row
  // and so its place, c-0 follows, and c-2 is the newest.
  EXPECT_EQ(copies[0].config_id, "c-1");
  EXPECT_EQ(copies[0].pk, stale.pk);
  EXPECT_EQ(copies[0].name, "main");
  EXPECT_TRUE(copies[0].is_default);
  EXPECT_EQ(copies[0].config, Value::parse(R"({"password": "enc:abc"})"));
  EXPECT_EQ(copies[1].config_id, "c-0");
  EXPECT_EQ(copies[2].config_id, "c-2");
  EXPECT_EQ(copies[2].agent, "agent-1");
  EXPECT_EQ(copies[2].status, 0);
  EXPECT_EQ(copies[2].config, Value::parse(R"({"password": "enc:def"})"));
  // A search by config_id alone could have hit this row; its old name shows that the agent is part
  // of the match.
  EXPECT_EQ(store.configurations_with_config_id_and_agent("c-1", "agent-2").front().name,
            "old name");
}

}  // namespace

// The reported copies take the default over from the master's, one default per connector and
// agent whatever the order; each reported copy is counted, and a master copy the agent never
// acknowledged stays uncounted.
TEST_F(UtilsTest, InsertConnectorKeepsOneDefaultAndCountsWhatTheAgentHolds) {
  struct Case {
    const char* name;
    std::vector<bool> reported_defaults;  // of the reported copies c-1, c-2, ...
    std::string default_after;            // the one default afterwards
  };
  const std::vector<Case> cases{
      {"one reported default", {false, true}, "c-2"},
      {"two reported defaults", {true, true}, "c-2"},
      {"none reported", {false, false}, "c-0"},
  };
  host::Agent agent;
  agent.agent_id = "agent-1";
  store.save_agent(agent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("mail-") + std::to_string(&c - cases.data());
    host::Connector earlier;
    earlier.name = name;
    earlier.version = "1.0.0";
    earlier.agent = "agent-1";
    store.save_connector(earlier);
    // The master's default, and a copy whose create the agent never acknowledged as finished.
    host::Configuration own;
    own.config_id = name + "-c-0";
    own.is_default = true;
    own.connector = earlier.id;
    own.agent = "agent-1";
    store.save_configuration(own);
    host::Configuration unacknowledged = own;
    unacknowledged.pk = 0;
    unacknowledged.config_id = name + "-c-9";
    unacknowledged.is_default = false;
    store.save_configuration(unacknowledged);
    store.set_configuration_counted(unacknowledged.pk, false);
    Value config = Value::array();
    for (std::size_t index = 0; index < c.reported_defaults.size(); ++index) {
      config.push_back({{"config_id", name + "-c-" + std::to_string(index + 1)},
                        {"name", "copy"},
                        {"default", c.reported_defaults[index]}});
    }
    const Value info = {{"name", name}, {"version", "1.0.0"}, {"agent", "agent-1"}};

    const auto recorded = *utils.insert_connector(info, config, true);

    std::vector<std::string> defaults;
    for (const auto& copy : store.configurations_of_connector(earlier.id)) {
      if (copy.is_default) defaults.push_back(copy.config_id);
    }
    EXPECT_EQ(defaults, std::vector<std::string>{name + "-" + c.default_after});
    EXPECT_EQ(recorded.config_count, static_cast<std::int64_t>(c.reported_defaults.size()) + 1);
  }
}
