// Answering commands from the script table.
#include "integrations/test_host/scripted_commands.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <algorithm>

namespace integrations::test_host {

namespace host = connectors::host;

namespace {

// Picks a scripted answer for a command by comparing its arguments with stored prefixes. Setup
// calls fill the table through `add`, and `run` notes the command and searches the table. One
// mutex guards both the table and the history.
bool starts_with(const std::vector<std::string>& argv, const std::vector<std::string>& prefix) {
  // The size test comes first so that `std::equal` cannot read past the end of `argv`. An empty
  // prefix matches every command.
  return prefix.size() <= argv.size() && std::equal(prefix.begin(), prefix.end(), argv.begin());
}

}  // namespace

void ScriptedCommandRunner::answer(std::vector<std::string> argv_prefix,
                                   host::CommandOutput output) {
  add(Entry{std::move(argv_prefix), std::move(output), std::nullopt});
}

void ScriptedCommandRunner::refuse_start(std::vector<std::string> argv_prefix, std::string reason) {
  add(Entry{std::move(argv_prefix), {}, std::move(reason)});
}

void ScriptedCommandRunner::add(Entry entry) {
  std::lock_guard lock(mutex_);
  auto same = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& existing) { return existing.prefix == entry.prefix; });
  if (same != entries_.end()) {
    *same = std::move(entry);
  } else {
    entries_.push_back(std::move(entry));
  }
}

host::CommandOutput ScriptedCommandRunner::run(const std::vector<std::string>& argv) {
  std::lock_guard lock(mutex_);
  // Noted before the search, so refused and unmatched commands are kept too.
  commands_run_.push_back(argv);
  const Entry* best = nullptr;
  for (const auto& entry : entries_) {
    // With prefixes {"a"} and {"a", "b"}, the command {"a", "b", "c"} takes the second, as 2 > 1.
    if (starts_with(argv, entry.prefix) &&
        (best == nullptr || entry.prefix.size() > best->prefix.size())) {
      best = &entry;
    }
  }
  if (best == nullptr) return {};
  if (best->start_failure.has_value()) throw host::CommandStartError(*best->start_failure);
  return best->output;
}

std::vector<std::vector<std::string>> ScriptedCommandRunner::commands_run() const {
  std::lock_guard lock(mutex_);
  return commands_run_;
}

}  // namespace integrations::test_host
