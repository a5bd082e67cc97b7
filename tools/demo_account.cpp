// Writing a transcript as a readable account, one line per event.
#include "tools/demo_account.hpp"

#include "integrations/connectors/host/record_json.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <cctype>
#include <string>

namespace integrations::tools {

namespace host = connectors::host;

namespace {

// Turns the transcript of a scenario run into indented text on a stream. write_demo_account walks
// the calls side by side with the scenario's own list, which supplies notes and argument names,
// and finishes with the stored records. Small functions build the phrases, and write_events calls
// itself for events inside events. Nothing is kept between calls, so output order follows the
// transcript. This width limits the text passed through shortened, before the indent is added.
constexpr std::size_t kLineWidth = 150;

// One line of the account: outputs end in a newline and some hold several lines.
std::string shortened(std::string text) {
  // Trailing blanks go first, so a final newline does not turn into a separator: "a\nb\n" becomes
  // "a / b". The cast is needed because isspace is undefined for negative char values.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
    text.pop_back();
  }
  // The separator holds no newline itself, so each pass removes one and the loop ends.
  for (auto newline = text.find('\n'); newline != std::string::npos; newline = text.find('\n')) {
    text.replace(newline, 1, " / ");
  }
  // Room is left for the dots: a text of 200 bytes keeps its first 147 and ends up at exactly 150.
  if (text.size() > kLineWidth) text = text.substr(0, kLineWidth - 3) + "...";
  return text;
}

std::string compact(const Value& value) { return shortened(value.dump()); }

// Gives an empty text when the key is absent or the value is no mapping, so callers can print
// optional fields without asking first. Fields that must exist are read with at() instead.
std::string entry_text(const Value& mapping, const char* key) {
  return mapping.is_object() && mapping.contains(key) ? host::text_of(mapping.at(key)) : "";
}

// The order of the tests decides the wording. Null comes first, then an answer with a status, an
// error that was raised, a plain returned value, and an operation that was not found. Anything
// else is printed as it is.
std::string answer_text(const Value& answer) {
  if (answer.is_null()) return "nothing (none)";
  if (answer.contains("status")) {
    std::string text = "HTTP " + std::to_string(answer.at("status").get<int>());
    if (!answer.contains("body")) return text + ", no body";
    const auto& body = answer.at("body");
    // The size check matters: only a body with nothing besides its message is reduced to that
    // message. With a second field the whole body is printed, so no field is dropped unnoticed.
    if (body.is_object() && body.size() == 1 && body.contains("message")) {
      return text + ": " + host::text_of(body.at("message"));
    }
    return text + " " + compact(body);
  }
  if (answer.contains("error")) {
    return "the error " + entry_text(answer.at("error"), "type") +
           " reached the host: " + entry_text(answer.at("error"), "text");
  }
  if (answer.contains("value")) return "returned " + compact(answer.at("value"));
  if (answer.contains("not_found")) return "not called: " + entry_text(answer, "not_found");
  return compact(answer);
}

// A StatusRecord: its state, then its message when it has one.
std::string status_record_text(const Value& status) {
  // The status may also be a plain value, which is then printed directly.
  if (!status.is_object()) return host::text_of(status);
  const auto message = entry_text(status, "message");
  return entry_text(status, "status") + (message.empty() ? "" : ": " + message);
}

// Bus messages and deliveries both use this. When the payload carries a status record, only that
// is shown; any other payload is printed whole, up to the width limit.
std::string status_of_payload(const Value& payload) {
  if (!payload.is_object() || !payload.contains("status") || !payload.at("status").is_object()) {
    return compact(payload);
  }
  return status_record_text(payload.at("status"));
}

// Words are joined by single spaces without quoting, so the result is for reading and not for use
// in a shell.
std::string argv_text(const Value& argv) {
  std::string text;
  for (const auto& word : argv) {
    if (!text.empty()) text += ' ';
    text += host::text_of(word);
  }
  return text;
}

// Each label is padded to nine characters, so the texts line up in a column. write_events indents
// nested events by the same nine, which puts them under their parent's text. A new kind of event
// should keep this width, and one without a branch here is printed as a hook.
std::string event_text(const Value& event) {
  const auto kind = entry_text(event, "event");
  if (kind == "broadcast_message") {
    return shortened("bus      " + entry_text(event, "name") + " to " +
                     entry_text(event, "target") + " (" + entry_text(event, "verb") +
                     "): " + status_of_payload(event.at("payload")));
  }
  if (kind == "publish_audit_and_notify") {
    return "audit    " + entry_text(event, "entity") + " " + entry_text(event, "operation") + ": " +
           entry_text(event, "message");
  }
  if (kind == "log")
    return "log      " + entry_text(event, "level") + ": " + entry_text(event, "text");
  if (kind == "make_request") {
    return "rest     " + entry_text(event, "verb") + " " + entry_text(event, "target") +
           (event.contains("result") ? " -> " + compact(event.at("result")) : "");
  }
  if (kind == "command") {
    std::string text = "command  " + argv_text(event.at("argv"));
    // A command that could not start has no exit status, so this returns before one is printed.
    if (event.contains("cannot_start"))
      return text + " -> cannot start: " + entry_text(event, "cannot_start");
    text += " -> exit " + entry_text(event, "exit_status");
    if (!entry_text(event, "stderr").empty())
      text += ", error output: " + entry_text(event, "stderr");
    // Error output can run over several lines, and the account allows one line for each event.
    return shortened(text);
  }
  // Ends in a colon because the events of the thread's work follow, written by write_events from
  // the nested list.
  if (kind == "thread") return "thread   " + entry_text(event, "name") + " ran:";
  if (kind == "install_or_remove_connector") {
    return "routine  install_or_remove_connector: " + entry_text(event, "command") + " " +
           entry_text(event, "rpm_name") + " for connector " + entry_text(event, "connector_id");
  }
  if (kind == "get_response_primary") {
    return "forward  " + entry_text(event, "verb") + " " + entry_text(event, "request_uri") +
           " to the active primary " + entry_text(event, "primary_node_id");
  }
  if (kind == "remove_tree") return "folder   removed " + entry_text(event, "path");
  if (kind == "remove_connector_from_annotation") {
    return "annotate connector " + entry_text(event, "connector_id") + " removed from " +
           entry_text(event, "operation");
  }
  if (kind == "fault") return "fault    " + entry_text(event, "call");
  // The connector code's hooks and the connector utilities' hooks: name and arguments.
  Value arguments = event;
  // Works on a copy, since the transcript is constant. The kind already stands at the front of the
  // line and write_events prints the raised error, so what is left are the arguments.
  arguments.erase("event");
  arguments.erase("raised");
  return shortened("hook     " + kind + " " + arguments.dump());
}

void write_events(std::ostream& out, const Value& events, const std::string& indent) {
  for (const auto& event : events) {
    out << indent << event_text(event);
    // The error goes on the event's own line, before the line break and before nested events, so
    // it is clear which event raised it.
    if (event.contains("raised")) {
      out << "  <- raised " << entry_text(event.at("raised"), "type") << " "
          << entry_text(event.at("raised"), "text");
    }
    out << "\n";
    if (event.contains("events")) write_events(out, event.at("events"), indent + "         ");
  }
}

// A record of the transcript, whose fields that hold a new record's values are left out, made
// whole again.
template <typename Record>
Value whole(const Value& shown) {
  Value record = Value(Record{});
  for (const auto& [field, value] : shown.items()) record[field] = value;
  return record;
}

void write_records(std::ostream& out, const Value& records, const Value& folders) {
  for (const auto& shown : records.at("agents")) {
    const Value agent = whole<host::Agent>(shown);
    out << "  agent          " << entry_text(agent, "agent_id")
        << (agent.at("is_local").get<bool>() ? " (this node)" : " (remote)") << "\n";
  }
  for (const auto& shown : records.at("connectors")) {
    const Value connector = whole<host::Connector>(shown);
    out << "  connector      " << entry_text(connector, "id") << ": "
        << entry_text(connector, "name") << " " << entry_text(connector, "version") << " on "
        << entry_text(connector, "agent") << ", status \"" << entry_text(connector, "status")
        << "\", " << (connector.at("active").get<bool>() ? "active" : "inactive") << ", "
        << entry_text(connector, "config_count") << " configuration(s)";
    if (!connector.at("remote_status").is_null()) {
      out << ", remote " << status_record_text(connector.at("remote_status"));
    }
    out << "\n";
  }
  for (const auto& shown : records.at("configurations")) {
    const Value configuration = whole<host::Configuration>(shown);
    out << "  configuration  " << entry_text(configuration, "config_id") << " \""
        << entry_text(configuration, "name") << "\" of connector "
        << entry_text(configuration, "connector")
        << (configuration.at("default").get<bool>() ? ", the default" : "") << ": "
        << compact(configuration.at("config"));
    if (!configuration.at("remote_status").is_null()) {
      out << ", remote " << status_record_text(configuration.at("remote_status"));
    }
    out << "\n";
  }
  for (const auto& shown : records.at("execute_actions")) {
    const Value request = whole<host::ExecuteAction>(shown);
    out << "  request        " << entry_text(request, "id") << ": " << entry_text(request, "action")
        << " on " << entry_text(request, "agent") << ", "
        << status_record_text(request.at("remote_status")) << ", result "
        << compact(request.at("result")) << "\n";
  }
  for (const auto& folder : folders) out << "  folder         " << host::text_of(folder) << "\n";
}

// A message that passed between two nodes, and what the nodes did with it.
void write_deliveries(std::ostream& out, const Value& deliveries) {
  // A null receiver stands for a message that reached no node, which is printed as dropped.
  for (const auto& delivery : deliveries) {
    const std::string to =
        delivery.at("to").is_null() ? "no node (dropped)" : entry_text(delivery, "to");
    out << "   message  " << entry_text(delivery, "name") << " from "
        << entry_text(delivery, "from") << " to " << to << ": "
        << status_of_payload(delivery.at("payload")) << "\n";
    if (delivery.contains("failure")) {
      out << "     the delivery failed: " << entry_text(delivery, "failure") << "\n";
    }
    // The events are grouped by node name, so each node that did something gets its own heading.
    for (const auto& [node, events] : delivery.at("events").items()) {
      out << "     on " << node << ":\n";
      write_events(out, events, "       ");
    }
  }
}

}  // namespace

void write_demo_account(std::ostream& out, const Scenario& scenario, const Value& transcript) {
  out << scenario.description << "\n";
  const auto& calls = transcript.at("calls");
  // The transcript and the scenario are matched by position. Checking both lengths means that a
  // longer list on either side has its extra entries left out instead of being read past the end
  // of the other.
  for (std::size_t i = 0; i < calls.size() && i < scenario.calls.size(); ++i) {
    const auto& call = calls[i];
    out << "\n" << i + 1 << ". " << scenario.calls[i].note << "\n";
    std::string parameters;
    // Only argument names are listed, because the values can be large: a call with one argument
    // named data is shown with (data).
    for (const auto& [name, value] : scenario.calls[i].arguments.items()) {
      if (!parameters.empty()) parameters += ", ";
      parameters += name;
    }
    out << "   ";
    if (call.contains("node")) out << "on " << entry_text(call, "node") << ": ";
    out << entry_text(call, "class") << "." << entry_text(call, "operation") << "(" << parameters
        << ")";
    if (call.contains("agent")) out << ", dispatched for agent " << entry_text(call, "agent");
    out << "\n";
    out << "   answer: " << answer_text(call.at("answer")) << "\n";
    // What a remote health check knows before the agent answers this time.
    const Value body =
        call.at("answer").is_object() ? call.at("answer").value("body", Value()) : Value();
    // body is null when the answer is no mapping or has no body, and then nothing is printed here.
    if (body.is_object() && body.contains("last_known_health_status")) {
      out << "   last known health: " << compact(body.at("last_known_health_status")) << "\n";
    }
    write_events(out, call.at("events"), "     ");
    if (call.contains("deliveries")) write_deliveries(out, call.at("deliveries"));
  }
  out << "\n";
  // A transcript has one of two shapes. With nodes, each named node carries its own records and
  // folders; without, a single set stands at the top level.
  if (transcript.contains("nodes")) {
    for (const auto& [name, node] : transcript.at("nodes").items()) {
      out << "The store of " << name << " at the end:\n";
      write_records(out, node.at("records"), node.at("folders"));
    }
  } else {
    out << "The store at the end:\n";
    write_records(out, transcript.at("records"), transcript.at("folders"));
  }
}

}  // namespace integrations::tools
