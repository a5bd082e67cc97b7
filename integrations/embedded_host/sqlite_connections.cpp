// The writer, the pool of readers beside it, and the choice between them for each call.
#include "integrations/embedded_host/sqlite_connections.hpp"

#include <cstdint>
#include <utility>

namespace integrations::embedded_host {

namespace {

constexpr const char* kInMemory = ":memory:";

// A name no other in-memory store of this process has, so that only this store's connections
// share its database.
std::string unique_memory_name(const std::string& path) {
  if (path != kInMemory) return {};
  static std::atomic<std::uint64_t> stores_opened = 0;
  return "connector-records-" + std::to_string(stores_opened.fetch_add(1));
}

}  // namespace

SqliteConnections::Held::Held(SqliteConnections& owner, SqliteDatabase& database, Use use,
                              std::unique_lock<SpinningRecursiveMutex> writer_lock)
    : owner_(&owner), database_(&database), use_(use), writer_lock_(std::move(writer_lock)) {}

SqliteConnections::Held::Held(Held&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      database_(other.database_),
      use_(other.use_),
      writer_lock_(std::move(other.writer_lock_)) {}

SqliteConnections::Held::~Held() {
  if (owner_ == nullptr) return;
  // Before the writer's lock goes (a member, released after this body): the next holder must
  // not find this thread's mark.
  if (use_ == Use::transaction) owner_->end_transaction_hold();
  if (use_ == Use::read) owner_->release_reader(*database_);
}

SqliteConnections::SqliteConnections(const std::string& path)
    : path_(path),
      memory_name_(unique_memory_name(path)),
      writer_(std::make_unique<SqliteDatabase>(path, ConnectionRole::writer, memory_name_)) {
  // Room for every reader up front: returning one to the pool then cannot fail.
  readers_.reserve(kMostReaders);
  idle_readers_.reserve(kMostReaders);
}

SqliteConnections::~SqliteConnections() = default;

SqliteConnections::Held SqliteConnections::writer() {
  return Held(*this, *writer_, Use::write, std::unique_lock(writer_mutex_));
}

SqliteConnections::Held SqliteConnections::transaction() {
  std::unique_lock lock(writer_mutex_);
  if (transaction_depth_++ == 0) {
    transaction_thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  return Held(*this, *writer_, Use::transaction, std::move(lock));
}

void SqliteConnections::end_transaction_hold() noexcept {
  if (--transaction_depth_ == 0) {
    transaction_thread_.store(std::thread::id(), std::memory_order_relaxed);
  }
}

SqliteConnections::Held SqliteConnections::reader() {
  if (transaction_thread_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    return writer();
  }
  std::unique_lock lock(readers_mutex_);
  reader_returned_.wait(lock, [this] {
    return !idle_readers_.empty() || readers_.size() + readers_opening_ < kMostReaders;
  });
  if (!idle_readers_.empty()) {
    SqliteDatabase* idle = idle_readers_.back();
    idle_readers_.pop_back();
    return Held(*this, *idle, Use::read, {});
  }
  // Opened outside the pool's lock: opening reads the file, and other reads need not wait.
  ++readers_opening_;
  lock.unlock();
  return Held(*this, open_reader(), Use::read, {});
}

SqliteDatabase& SqliteConnections::open_reader() {
  std::unique_ptr<SqliteDatabase> opened;
  try {
    opened = std::make_unique<SqliteDatabase>(path_, ConnectionRole::reader, memory_name_);
  } catch (...) {
    {
      std::lock_guard lock(readers_mutex_);
      --readers_opening_;
    }
    reader_returned_.notify_one();
    throw;
  }
  std::lock_guard lock(readers_mutex_);
  --readers_opening_;
  readers_.push_back(std::move(opened));
  return *readers_.back();
}

void SqliteConnections::open_first_reader() {
  {
    std::lock_guard lock(readers_mutex_);
    if (!readers_.empty()) return;
    ++readers_opening_;
  }
  SqliteDatabase& reader = open_reader();
  release_reader(reader);
}

void SqliteConnections::release_reader(SqliteDatabase& reader) noexcept {
  {
    std::lock_guard lock(readers_mutex_);
    idle_readers_.push_back(&reader);
  }
  reader_returned_.notify_one();
}

}  // namespace integrations::embedded_host
