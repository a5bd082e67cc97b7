// Reads on other threads beside the transactions of a store file: they never wait for a
// transaction held open, they see each transaction whole or not at all (in memory too), and a
// thread's own reads inside its transaction see its writes. These tests also run under
// ThreadSanitizer (the "race" label).
#include "integrations/embedded_host/sqlite_store.hpp"

#include "tests/support/scratch_store_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using integrations::embedded_host::SqliteRecordStore;

constexpr auto kPatience = std::chrono::seconds(10);

template <bool kInMemory>
class ReaderRaceFixture : public ::testing::Test {
 protected:
  ReaderRaceFixture() : store(kInMemory ? std::string(":memory:") : file.path()) {
    owner.name = "mailer";
    owner.version = "1.0.0";
    owner.agent = "self-agent";
    store.save_connector(owner);
  }

  host::Configuration configuration(const std::string& config_id) {
    host::Configuration made;
    made.config_id = config_id;
    made.connector = owner.id;
    made.agent = owner.agent;
    return made;
  }

  // What another thread reads now: the connector's count and its configurations.
  struct Seen {
    std::int64_t config_count;
    std::size_t configurations;
  };
  Seen read_elsewhere() {
    auto reading = std::async(std::launch::async, [this] {
      return Seen{store.get_connector_by_id(owner.id).config_count,
                  store.configurations_of_connector(owner.id).size()};
    });
    // A read that waited for the transaction held open would never end while it is held.
    if (reading.wait_for(kPatience) != std::future_status::ready) {
      ADD_FAILURE() << "a read waited for a transaction held open on another thread";
      std::abort();  // the read can never end: the transaction waits for this test
    }
    return reading.get();
  }

  // Each transaction saves two configurations and counts both; a reader that saw one without the
  // other, or the count of one, would have seen part of a transaction.
  void expect_each_transaction_seen_whole() {
    constexpr int kTransactions = 150;
    std::atomic<bool> writing{true};
    std::atomic<int> own_reads_missed{0};
    std::thread writer([&] {
      for (int round = 0; round < kTransactions; ++round) {
        store.in_transaction([&] {
          for (const char* half : {"a", "b"}) {
            auto saved = configuration("c-" + std::to_string(round) + half);
            store.save_configuration(saved);
            if (!store.configuration_with_pk(saved.pk)) ++own_reads_missed;
          }
          store.add_to_config_count(owner.id, +2);
        });
      }
      writing = false;
    });
    auto watch = [&] {
      std::vector<std::string> faults;
      std::size_t last = 0;
      while (writing) {
        const auto configurations = store.configurations_of_connector(owner.id);
        const auto count = store.get_connector_by_id(owner.id).config_count;
        if (configurations.size() % 2 != 0) {
          faults.push_back("saw " + std::to_string(configurations.size()) + " configurations");
        }
        if (count % 2 != 0) faults.push_back("saw the count " + std::to_string(count));
        if (configurations.size() < last) faults.push_back("saw configurations disappear");
        last = configurations.size();
      }
      return faults;
    };
    auto first = std::async(std::launch::async, watch);
    auto second = std::async(std::launch::async, watch);
    writer.join();
    EXPECT_EQ(first.get(), std::vector<std::string>{});
    EXPECT_EQ(second.get(), std::vector<std::string>{});
    EXPECT_EQ(own_reads_missed, 0);
    EXPECT_EQ(store.configurations_of_connector(owner.id).size(), 2u * kTransactions);
    EXPECT_EQ(store.get_connector_by_id(owner.id).config_count, 2 * kTransactions);
  }

  store_files::ScratchStoreFile file{"store-reader-races"};
  SqliteRecordStore store;
  host::Connector owner;
};

using StoreReaderRaceTest = ReaderRaceFixture<false>;
using InMemoryStoreReaderRaceTest = ReaderRaceFixture<true>;

TEST_F(StoreReaderRaceTest, AReadBesideATransactionHeldOpenEndsWithTheStateBeforeIt) {
  std::optional<Seen> during;
  store.in_transaction([&] {
    auto saved = configuration("c-1");
    store.save_configuration(saved);
    store.add_to_config_count(owner.id, +1);
    // The transaction's own reads see its writes.
    EXPECT_TRUE(store.configuration_with_pk(saved.pk).has_value());
    EXPECT_EQ(store.get_connector_by_id(owner.id).config_count, 1);
    during = read_elsewhere();
  });
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(during->config_count, 0);
  EXPECT_EQ(during->configurations, 0u);
  const Seen after = read_elsewhere();
  EXPECT_EQ(after.config_count, 1);
  EXPECT_EQ(after.configurations, 1u);
}

TEST_F(StoreReaderRaceTest, ReadersSeeEachTransactionWholeOrNotAtAll) {
  expect_each_transaction_seen_whole();
}

TEST_F(InMemoryStoreReaderRaceTest, ReadersSeeEachTransactionWholeOrNotAtAll) {
  expect_each_transaction_seen_whole();
}

}  // namespace
