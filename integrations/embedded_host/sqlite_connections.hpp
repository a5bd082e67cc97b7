// The record store's connections and which one each call runs on.
//
// - The writer: the first connection opened, the only one that writes. One thread at a time
//   holds it, under a recursive lock (a transaction's work calls the store again); a transaction
//   holds it from its start to its commit, so transactions and single writes run one after the
//   other and commit one at a time.
// - Readers: read-only connections beside the writer, each used by one thread at a time with its
//   own statement cache. A read outside a transaction runs on one of them and sees the state of
//   the last commit before it started, never part of a transaction still running. In a store file
//   it never waits for the writer (write-ahead logging); in memory, where the database is shared
//   by the store's connections alone and has no write-ahead log, it waits from a running
//   transaction's first write to its commit. The first is
//   opened with the store, the others as reads from several threads at once need them, up to a few;
//   a read that finds them all busy waits for the first one free.
// - A thread inside its own transaction reads on the writer, so it sees the transaction's own
//   changes; a read of any other thread stays off the writer.
#pragma once

#include "integrations/embedded_host/spinning_mutex.hpp"
#include "integrations/embedded_host/sqlite_database.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace integrations::embedded_host {

class SqliteConnections {
 public:
  // What a hold runs on: the writer for a write, the writer inside this thread's transaction, or
  // a reader.
  enum class Use { write, transaction, read };

  // One connection held by the calling thread until the hold ends: the writer stays locked, a
  // reader is out of the pool.
  class Held {
   public:
    Held(Held&& other) noexcept;
    Held& operator=(Held&&) = delete;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held();

    SqliteDatabase& operator*() const { return *database_; }
    SqliteDatabase* operator->() const { return database_; }
    Use use() const { return use_; }

   private:
    friend class SqliteConnections;
    Held(SqliteConnections& owner, SqliteDatabase& database, Use use,
         std::unique_lock<SpinningRecursiveMutex> writer_lock);

    SqliteConnections* owner_;
    SqliteDatabase* database_;
    Use use_;
    std::unique_lock<SpinningRecursiveMutex> writer_lock_;
  };

  // Opens the writer; readers come with open_first_reader and as reads need them. Raises
  // host::DataLayerError.
  explicit SqliteConnections(const std::string& path);
  ~SqliteConnections();
  SqliteConnections(const SqliteConnections&) = delete;
  SqliteConnections& operator=(const SqliteConnections&) = delete;

  // The writer, for a write or a read that must see the writes around it.
  Held writer();
  // The writer, marked as inside this thread's transaction until the hold ends; nested holds
  // join the outer one.
  Held transaction();
  // The connection for a read: the writer inside this thread's own transaction and on the
  // in-memory store, else a reader.
  Held reader();

  // The writer without its lock, for the layout work on opening, before any other use.
  SqliteDatabase& unshared_writer() { return *writer_; }
  // Opens the reader that a store read from one thread at a time uses, once the file is in its
  // layout, so that the store's connections are all open when it is and the first read pays no
  // opening. Nothing for the in-memory store.
  void open_first_reader();

  // At most this many readers are open at once.
  static constexpr std::size_t kMostReaders = 8;

 private:
  void release_reader(SqliteDatabase& reader) noexcept;
  // Opens a reader that the caller counted in readers_opening_, and adds it to those open.
  SqliteDatabase& open_reader();
  void end_transaction_hold() noexcept;

  const std::string path_;
  const std::string memory_name_;  // of an in-memory store's shared database; else empty

  SpinningRecursiveMutex writer_mutex_;
  std::unique_ptr<SqliteDatabase> writer_;
  // The thread inside a transaction on the writer, and how deep its transactions nest (changed
  // only under the writer's lock). Read without the lock by each thread only to learn whether it
  // is that thread itself, which no other thread's change can make true.
  std::atomic<std::thread::id> transaction_thread_{};
  int transaction_depth_ = 0;

  std::mutex readers_mutex_;
  std::condition_variable reader_returned_;
  std::vector<std::unique_ptr<SqliteDatabase>> readers_;  // every reader open
  std::vector<SqliteDatabase*> idle_readers_;
  std::size_t readers_opening_ = 0;
};

}  // namespace integrations::embedded_host
