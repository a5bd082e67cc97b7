// The event table and the walk over the call log.
#include "tools/transcript_events.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace integrations::tools {

namespace {

// Turns a flat call log into nested transcript events, guided by a table that maps call names to
// event names and argument names. The constructor makes two passes over its sources: one assigns
// log entries to the thread runs that logged them, the other sorts out what each call raised or
// answered. After that the writer only reads: it walks a range of entries, keeps those of one
// owner and builds an event for each. A thread's start event calls the same walk again for that
// thread's own entries, which is how nesting arises.
struct EventShape {
  std::string_view call;
  std::string_view event;
  std::initializer_list<std::string_view> fields;
};

// Every host call that becomes an event, with the names of its arguments in order.
const std::array<EventShape, 16>& event_shapes() {
  // The "logger." row must stay last, because shape_of() takes it with back(). The array size must
  // equal the number of rows: with a larger size the spare elements would be empty and back()
  // would return one of them.
  static const std::array<EventShape, 16> shapes{{
      {"utils.broadcast_message",
       "broadcast_message",
       {"payload", "name", "method", "verb", "target"}},
      {"audit.publish_audit_and_notify",
       "publish_audit_and_notify",
       {"data", "operation", "entity", "exchange", "routing_key", "message", "request"}},
      {"rest.make_request", "make_request", {"target", "verb", "argument"}},
      {"commands.run", "command", {"argv"}},
      {"threads.start", "thread", {"name"}},
      {"views.install_or_remove_connector",
       "install_or_remove_connector",
       {"rpm_name", "connector_id", "command", "rpm_full_name"}},
      {"utils.get_response_primary",
       "get_response_primary",
       {"primary_node_id", "request_uri", "verb", "body"}},
      {"utils.on_active_status_update",
       "on_active_status_update",
       {"name", "version", "old_active", "new_active", "configurations"}},
      {"utils.on_connector_delete", "on_connector_delete", {"name", "version", "configurations"}},
      {"annotations.remove_connector_from_annotation",
       "remove_connector_from_annotation",
       {"connector_id", "operation"}},
      {"files.remove_tree", "remove_tree", {"path"}},
      {"connector_code.on_add_config", "on_add_config", {"config", "active"}},
      {"connector_code.on_update_config",
       "on_update_config",
       {"old_config", "new_config", "active"}},
      {"connector_code.on_delete_config", "on_delete_config", {"config"}},
      {"connector_code.verify_health", "verify_health", {"config", "active"}},
      {"logger.", "log", {"text"}},
  }};
  return shapes;
}

// Exact names are tried first; then a name such as "logger.info" falls to the last row by its
// prefix. Null means the call is no event of its own.
const EventShape* shape_of(const std::string& call) {
  for (const auto& shape : event_shapes()) {
    if (shape.call == call) return &shape;
  }
  if (call.rfind("logger.", 0) == 0) return &event_shapes().back();
  return nullptr;
}

Value error_value(const ScriptedError& error) {
  Value value = Value::object();
  value["type"] = error.type;
  value["text"] = error.text;
  return value;
}

}  // namespace

// owner_ is sized from sources_.log, which works because sources_ is declared before it and so is
// initialised first.
EventWriter::EventWriter(EventSources sources)
    : sources_(std::move(sources)), owner_(sources_.log.size(), kNoRun) {
  for (std::size_t run = 0; run < sources_.runs.size(); ++run) {
    const auto& observed = sources_.runs[run];
    // Noted even for a run that never began, which then owns no entries.
    run_of_start_[observed.start_entry] = run;
    if (!observed.begin) continue;
    const auto end = observed.end.value_or(sources_.log.size());
    // A run without an end owns everything up to the end of the log. Where ranges overlap the
    // later run wins: with run 0 at [5, 10) and run 1 at [7, 9), entries 7 and 8 belong to run 1.
    for (auto entry = *observed.begin; entry < end && entry < owner_.size(); ++entry) {
      owner_[entry] = run;
    }
  }
  // Which entries the fault plan made fail, counted as the call log counts them.
  std::map<std::string, int> seen;
  for (std::size_t entry = 0; entry < sources_.log.size(); ++entry) {
    const auto& call = sources_.log[entry];
    // Counts from 1 and must come before the skip below, so that calls without an object outcome
    // are counted too.
    const int occurrence = ++seen[call.name];
    const bool planned =
        std::any_of(sources_.faults.begin(), sources_.faults.end(), [&](const PlannedFault& fault) {
          return fault.call == call.name && fault.occurrence == occurrence;
        });
    if (!call.outcome.is_object()) continue;
    if (const auto raised = call.outcome.find("raised"); raised != call.outcome.end()) {
      const ScriptedError error{raised->at("type").get<std::string>(),
                                raised->at("text").get<std::string>()};
      // A command that could not start by itself is an answer, not an error; the same error type
      // from a planned fault is kept as raised.
      if (call.name == "commands.run" && !planned && error.type == "CommandStartError") {
        outcome_[entry] = Value({{"cannot_start", error.text}});
      } else if (planned || shape_of(call.name) != nullptr) {
        raised_[entry] = error;
      }
    } else if (call.name == "commands.run") {
      // The keys stored here are later merged into the event. A command's result is unwrapped, so
      // its own keys appear there, while a request keeps the outer "result" key.
      outcome_[entry] = call.outcome.at("result");
    } else if (call.name == "rest.make_request") {
      outcome_[entry] = call.outcome;
    }
  }
}

Value EventWriter::events(std::size_t begin, std::size_t end) const {
  return events_of(begin, end, kNoRun);
}

Value EventWriter::events_of(std::size_t begin, std::size_t end, std::size_t owner) const {
  Value list = Value::array();
  for (auto entry = begin; entry < end && entry < sources_.log.size(); ++entry) {
    // Entries of other runs are passed over here and appear under their own thread's start.
    if (owner_[entry] != owner) continue;
    Value one = event(entry);
    if (!one.is_null()) list.push_back(std::move(one));
  }
  return list;
}

Value EventWriter::event(std::size_t entry) const {
  const auto& call = sources_.log[entry];
  const auto raised = raised_.find(entry);
  const EventShape* shape = shape_of(call.name);
  if (shape == nullptr) {
    // Null tells events_of() to leave the entry out.
    if (raised == raised_.end()) return nullptr;
    Value fault = Value::object();
    fault["event"] = "fault";
    fault["call"] = call.name;
    fault["raised"] = error_value(raised->second);
    return fault;
  }

  Value one = Value::object();
  one["event"] = std::string(shape->event);
  // The level is what follows the first dot: "logger.info" gives "info".
  if (shape->event == "log") one["level"] = call.name.substr(call.name.find('.') + 1);
  std::size_t index = 0;
  for (auto field : shape->fields) {
    Value argument = index < call.arguments.size() ? call.arguments[index] : Value(nullptr);
    // Advanced before the request branch, whose continue would otherwise leave later fields one
    // argument behind. Arguments the call lacks show as null.
    ++index;
    if (field == "request") {
      // The audit request: whether it was passed at all, and which request when it was.
      const bool passed = argument.is_object() && argument.value("passed", false);
      one["request_passed"] = passed;
      if (passed) {
        const Value meta = argument.value("META", Value(nullptr));
        // A request passed without META shows as null; one not passed has no "request" key at all.
        one["request"] = meta.is_null() ? Value(nullptr) : Value({{"META", meta}});
      }
      continue;
    }
    // Without the null check, an unset key would equal every null argument and replace it with the
    // placeholder.
    if (!sources_.appliance_key.is_null() && argument == sources_.appliance_key) {
      argument = "<APPLIANCE_PUBLIC_KEY>";
    }
    one[std::string(field)] = std::move(argument);
  }

  if (auto outcome = outcome_.find(entry); outcome != outcome_.end()) {
    for (const auto& [key, value] : outcome->second.items()) one[key] = value;
  }
  if (shape->event == "thread") {
    const auto run = run_of_start_.find(entry);
    // A thread whose start raised, or whose run never began, gets an empty list.
    if (raised == raised_.end() && run != run_of_start_.end() && sources_.runs[run->second].begin) {
      const auto& observed = sources_.runs[run->second];
      one["events"] =
          events_of(*observed.begin, observed.end.value_or(sources_.log.size()), run->second);
    } else {
      one["events"] = Value::array();
    }
  }
  if (raised != raised_.end()) one["raised"] = error_value(raised->second);
  return one;
}

}  // namespace integrations::tools
