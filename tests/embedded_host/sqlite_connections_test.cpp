// Which connection each kind of call runs on, in a store file and in memory alike: a read outside
// a transaction on a reader beside the writer, a thread's reads inside its own transaction on the
// writer, another thread's reads meanwhile still on a reader.
#include "integrations/embedded_host/sqlite_connections.hpp"

#include "tests/support/scratch_store_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

namespace {

using integrations::embedded_host::SqliteConnections;
using Use = SqliteConnections::Use;

// The use of a read made by another thread while this one holds what it holds.
Use read_from_another_thread(SqliteConnections& connections) {
  std::optional<Use> found;
  std::thread other([&] { found = connections.reader().use(); });
  other.join();
  return *found;
}

TEST(StoreConnections, EachCallRunsOnTheConnectionItsContextNeeds) {
  store_files::ScratchStoreFile file("connections-routing");
  SqliteConnections on_file(file.path());
  SqliteConnections in_memory(":memory:");

  struct Case {
    const char* what;
    SqliteConnections& connections;
    bool inside_transaction;
    Use own_read;
    Use other_threads_read;
  };
  const Case cases[] = {
      {"file, no transaction", on_file, false, Use::read, Use::read},
      {"file, inside this thread's transaction", on_file, true, Use::write, Use::read},
      {"memory, no transaction", in_memory, false, Use::read, Use::read},
      {"memory, inside this thread's transaction", in_memory, true, Use::write, Use::read},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    std::optional<SqliteConnections::Held> transaction;
    if (each.inside_transaction) transaction.emplace(each.connections.transaction());
    EXPECT_EQ(each.connections.reader().use(), each.own_read);
    EXPECT_EQ(read_from_another_thread(each.connections), each.other_threads_read);
  }
}

TEST(StoreConnections, AReadAfterTheTransactionEndsLeavesTheWriter) {
  store_files::ScratchStoreFile file("connections-after");
  SqliteConnections connections(file.path());
  {
    auto outer = connections.transaction();
    { auto inner = connections.transaction(); }
    // The outer transaction still runs after the inner one ends.
    EXPECT_EQ(connections.reader().use(), Use::write);
  }
  EXPECT_EQ(connections.reader().use(), Use::read);
}

}  // namespace
