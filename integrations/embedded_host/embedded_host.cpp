// Assembling the embedded host: settings and password key first, then every facility in turn.
#include "integrations/embedded_host/embedded_host.hpp"

#include "integrations/embedded_host/password_cipher.hpp"
#include "integrations/embedded_host/posix_command_runner.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace integrations::embedded_host {

namespace host = connectors::host;

namespace {

// Turns the options into finished settings, builds the facilities from them and publishes pointers
// to those in one table. assembled_settings() layers the sources and, last, makes sure a password
// key exists, which can create a file on disk. The constructor depends on that being complete
// before the store, the logger and the rest read the settings.
bool is_set(const Value& value) {
  // Empty text counts as unset, like null, so a settings file holding "" for a key still leads to
  // a generated one. A value of another kind counts as set.
  return !value.is_null() && !(value.is_string() && value.get_ref<const std::string&>().empty());
}

// SQLite opens a temporary database for an empty name, so it is treated like ":memory:". Without
// that case the key file would be named just ".key".
bool is_in_memory(const std::string& database) {
  return database.empty() || database == ":memory:";
}

std::string database_of(const FileSettings& settings) {
  const Value database = settings.get("DATABASE");
  if (!database.is_string()) throw std::invalid_argument("the DATABASE setting must be text");
  return database.get<std::string>();
}

// Creates the key file unless it is there already. O_EXCL: two processes starting on one new
// database cannot both write a key, and a link planted at the path is never followed.
void ensure_key_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // An existing file is kept as it is: stored passwords may be encrypted with its key, and a new
    // key would make them unreadable.
    if (errno == EEXIST) return;
    throw std::runtime_error("cannot create the password key file " + path + ": " +
                             std::system_category().message(errno));
  }
  const std::string text = PasswordCipher::generate_key_hex() + "\n";
  std::size_t written = 0;
  // write() may take fewer bytes than offered. If it takes 40 of 65, the next round offers the
  // remaining 25 from offset 40. A call interrupted by a signal is simply repeated.
  while (written < text.size()) {
    const ssize_t done = ::write(fd, text.data() + written, text.size() - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // Saved first because close() and unlink() may change errno. The partial file has to go: the
      // next start would find it, take the EEXIST path and use a truncated key.
      const int error = errno;
      ::close(fd);
      ::unlink(path.c_str());
      throw std::runtime_error("cannot write the password key file " + path + ": " +
                               std::system_category().message(error));
    }
    written += static_cast<std::size_t>(done);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(path.c_str());
    throw std::runtime_error("cannot write the password key file " + path);
  }
}

void ensure_password_key(FileSettings& settings, const std::string& database) {
  if (is_set(settings.get("PASSWORD_KEY")) || is_set(settings.get("PASSWORD_KEY_FILE"))) return;
  if (is_in_memory(database)) {
    settings.set("PASSWORD_KEY", PasswordCipher::generate_key_hex());
    return;
  }
  const std::string path = database + ".key";
  ensure_key_file(path);
  settings.set("PASSWORD_KEY_FILE", path);
}

// Later sources win. With DATABASE "a.db" in the file, "b.db" in options.settings and "c.db" in
// options.database, the result is "c.db".
FileSettings assembled_settings(const EmbeddedHostOptions& options) {
  FileSettings settings =
      options.settings_file ? FileSettings::from_file(*options.settings_file) : FileSettings();
  if (!options.settings.is_object()) {
    throw std::invalid_argument("the host's settings must be a mapping of names to values");
  }
  for (const auto& [name, value] : options.settings.items()) settings.set(name, value);
  if (!options.database.empty()) settings.set("DATABASE", options.database);
  // Must come last, since the key file's path is made from the final database name: "c.db" gives
  // "c.db.key".
  ensure_password_key(settings, database_of(settings));
  return settings;
}

std::shared_ptr<host::CommandRunner> runner_or_default(
    std::shared_ptr<host::CommandRunner> runner) {
  if (runner) return runner;
  return std::make_shared<PosixCommandRunner>();
}

}  // namespace

// Members are built in the order the class declares them, whatever the order here. runtime_, bus_,
// registry_ and constants_ are not listed but are default-built in their declared places, before
// the members that take references to them. Reordering the declarations could hand out a reference
// to an object not yet built. The options are read for settings_ before the sink and the runner
// are moved out of them.
EmbeddedHost::EmbeddedHost(EmbeddedHostOptions options)
    : settings_(assembled_settings(options)),
      logger_(settings_, runtime_, std::move(options.log_sink)),
      records_(database_of(settings_)),
      serializers_(records_, runtime_),
      utils_(records_, settings_, bus_, registry_),
      commands_(runner_or_default(std::move(options.command_runner))),
      rest_(settings_),
      audit_(bus_),
      installer_(records_, *commands_, logger_, constants_),
      threads_(options.threads, logger_) {
  table_.runtime = &runtime_;
  table_.files = &files_;
  table_.commands = commands_.get();
  table_.threads = &threads_;
  table_.annotations = &annotations_;
  table_.audit = &audit_;
  table_.logger = &logger_;
  table_.constants = &constants_;
  table_.settings = &settings_;
  table_.records = &records_;
  table_.serializers = &serializers_;
  table_.utils = &utils_;
  table_.rest = &rest_;
  table_.views = &installer_;
  // Joins three facilities that the installer's constructor does not connect; utils_ and files_
  // are both built by now.
  installer_.set_description_reader(package_description_reader(utils_, files_));
}

EmbeddedHost::~EmbeddedHost() = default;

}  // namespace integrations::embedded_host
