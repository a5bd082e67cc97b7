// The recording wrappers of the general facilities: the runtime ("runtime."), the file system
// ("files."), the command runner ("commands.") and threads ("threads.").
#pragma once

#include "integrations/connectors/host/command_runner.hpp"
#include "integrations/connectors/host/file_system.hpp"
#include "integrations/connectors/host/runtime.hpp"
#include "integrations/connectors/host/threads.hpp"
#include "integrations/test_host/recorder.hpp"

namespace integrations::test_host {

// Lets a test watch how code uses the clock, files, commands and threads without changing what
// those facilities do. Each wrapper holds a plain pointer to a facility it does not own and writes
// to the log it was given, so both must outlive it. Most methods are a single `forward` call;
// starting a thread is spelled out in two steps because its work cannot be logged as a value.
class RecordingRuntime final : public connectors::host::Runtime,
                               private Recorder<connectors::host::Runtime*> {
  using Runtime = connectors::host::Runtime;

 public:
  RecordingRuntime(Runtime& inner, CallLog& log) : Recorder(&inner, log, "runtime") {}

  std::string uuid4() override { return forward("uuid4", &Runtime::uuid4); }
  std::int64_t now_seconds() override { return forward("now_seconds", &Runtime::now_seconds); }
  std::string stack_trace() override { return forward("stack_trace", &Runtime::stack_trace); }
};

class RecordingFiles final : public connectors::host::FileSystem,
                             private Recorder<connectors::host::FileSystem*> {
  using FileSystem = connectors::host::FileSystem;

 public:
  RecordingFiles(FileSystem& inner, CallLog& log) : Recorder(&inner, log, "files") {}

  bool exists(const std::string& path) override {
    return forward("exists", &FileSystem::exists, path);
  }
  // Recording is not a dry run: the wrapped file system carries out the removal, so what is really
  // deleted depends on which one was passed in.
  void remove_tree(const std::string& path) override {
    forward("remove_tree", &FileSystem::remove_tree, path);
  }
  std::string read_text(const std::string& path) override {
    return forward("read_text", &FileSystem::read_text, path);
  }
};

class RecordingCommands final : public connectors::host::CommandRunner,
                                private Recorder<connectors::host::CommandRunner*> {
 public:
  RecordingCommands(connectors::host::CommandRunner& inner, CallLog& log)
      : Recorder(&inner, log, "commands") {}

  // The argument list is passed on whole, program name included. `result_value` renders the output
  // as an object with stdout, stderr and exit_status.
  connectors::host::CommandOutput run(const std::vector<std::string>& argv) override {
    return forward("run", &connectors::host::CommandRunner::run, argv);
  }
};

// Records each start with the thread's name only; the work itself is handed on untouched, so the
// wrapped facility decides when it runs.
class RecordingThreads final : public connectors::host::Threads,
                               private Recorder<connectors::host::Threads*> {
 public:
  RecordingThreads(connectors::host::Threads& inner, CallLog& log)
      : Recorder(&inner, log, "threads") {}

  void start(std::string name, std::function<void()> work) override {
    // The name must be logged before the next line moves it away; in the other order the entry
    // could hold an emptied string. `entry` ties the later completion to this record.
    const auto entry = record("start", name);
    // The lambda refers to the local `name` and `work`, so it has to run before `start` returns.
    // It hands both on by move, so it can run only once.
    complete(entry, [&] { inner()->start(std::move(name), std::move(work)); });
  }
};

}  // namespace integrations::test_host
