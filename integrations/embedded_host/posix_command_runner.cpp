// Running a program with both output streams piped and read with poll() until both close.
#include "integrations/embedded_host/posix_command_runner.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <utility>

extern char** environ;

namespace integrations::embedded_host {

namespace host = connectors::host;

namespace {

// Owns one file descriptor and closes it exactly once.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { close(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close() {
    // close() is not retried on EINTR: on Linux the descriptor is released even then, and a
    // retry could close a descriptor another thread has just been given.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

std::string reason_of(int error_number) { return std::system_category().message(error_number); }

[[noreturn]] void cannot_start(const std::string& program, const std::string& reason) {
  throw host::CommandStartError("cannot start '" + program + "': " + reason);
}

// Close-on-exec, so that a command started at the same time by another thread does not inherit
// this command's pipes and keep them open after this command has ended.
Pipe make_pipe(const std::string& program) {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) cannot_start(program, reason_of(errno));
  return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

// Reads whatever the descriptor holds now; closes it at end of stream.
void drain(FileDescriptor& fd, std::string& into) {
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(got));
      return;
    }
    if (got == 0) {
      fd.close();
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    fd.close();  // a broken stream ends like a closed one; the exit status still tells the outcome
    return;
  }
}

void read_both_streams(FileDescriptor& out, FileDescriptor& err, host::CommandOutput& output) {
  while (out.is_open() || err.is_open()) {
    std::array<pollfd, 2> watched{{{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}}};
    // A negative descriptor is ignored by poll(), which is how a closed stream drops out.
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::system_category(), "poll on a command's output");
    }
    if (watched[0].revents != 0) drain(out, output.standard_output);
    if (watched[1].revents != 0) drain(err, output.error_output);
  }
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::system_error(errno, std::system_category(), "waiting for a command");
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace

host::CommandOutput PosixCommandRunner::run(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) cannot_start("", "no program was named");
  const std::string& program = argv.front();
  for (const auto& argument : argv) {
    // The C argument list would silently cut the text at the NUL and run something else.
    if (argument.find('\0') != std::string::npos) {
      cannot_start(program, "an argument holds a NUL character");
    }
  }

  Pipe out = make_pipe(program);
  Pipe err = make_pipe(program);

  SpawnActions actions;
  for (const int failed :
       {posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), STDOUT_FILENO),
        posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), STDERR_FILENO)}) {
    if (failed != 0) cannot_start(program, reason_of(failed));
  }

  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  // A host that ignores SIGPIPE (every server does) would otherwise pass that on: a pipeline in
  // the command then writes "Broken pipe" complaints to its error output, which reads as failure.
  SpawnAttributes attributes;
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  for (const int failed : {posix_spawnattr_setsigdefault(attributes.get(), &default_signals),
                           posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF)}) {
    if (failed != 0) cannot_start(program, reason_of(failed));
  }

  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(),
                                     arguments.data(), environ);
  if (spawned != 0) cannot_start(program, reason_of(spawned));

  // Only the child may hold the write ends, or the reads below would never see end of stream.
  out.write_end.close();
  err.write_end.close();

  host::CommandOutput output;
  try {
    read_both_streams(out.read_end, err.read_end, output);
  } catch (...) {
    // Closing our ends first lets a child still writing fail instead of blocking for ever; the
    // wait then leaves no zombie behind.
    out.read_end.close();
    err.read_end.close();
    wait_for(pid);
    throw;
  }
  output.exit_status = wait_for(pid);
  return output;
}

}  // namespace integrations::embedded_host
