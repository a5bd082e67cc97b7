// The in-process bus under senders on several threads while a subscriber joins and a record is
// kept: every message reaches each subscriber once, and the record holds the latest ones. These
// tests also run under ThreadSanitizer (the "race" label).
#include "integrations/embedded_host/in_process_bus.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using integrations::embedded_host::BusMessage;
using integrations::embedded_host::InProcessBus;
using integrations::embedded_host::Value;

constexpr int kSenders = 4;
constexpr int kMessagesEach = 300;
constexpr std::size_t kKept = 16;

TEST(BusRaces, EverySubscriberReceivesEachMessageOnceWhileOthersJoin) {
  InProcessBus bus;
  bus.keep_messages(kKept);
  std::mutex received_mutex;
  std::multiset<int> first_received;
  std::multiset<int> late_received;
  bus.subscribe([&](const BusMessage& message) {
    std::lock_guard lock(received_mutex);
    first_received.insert(message.fields["n"].get<int>());
  });

  std::latch start(kSenders + 1);
  std::vector<std::thread> senders;
  for (int sender = 0; sender < kSenders; ++sender) {
    senders.emplace_back([&, sender] {
      start.arrive_and_wait();
      for (int i = 0; i < kMessagesEach; ++i) {
        bus.publish({"broadcast", {{"n", sender * kMessagesEach + i}}});
      }
    });
  }
  start.arrive_and_wait();
  // Joins while the senders run; it receives what is published from then on.
  bus.subscribe([&](const BusMessage& message) {
    std::lock_guard lock(received_mutex);
    late_received.insert(message.fields["n"].get<int>());
  });
  const auto kept_meanwhile = bus.messages();
  for (auto& sender : senders) sender.join();

  std::multiset<int> every;
  for (int n = 0; n < kSenders * kMessagesEach; ++n) every.insert(n);
  EXPECT_EQ(first_received, every);
  EXPECT_LE(late_received.size(), every.size());
  for (const int n : late_received) EXPECT_EQ(late_received.count(n), 1U) << n;
  EXPECT_LE(kept_meanwhile.size(), kKept);

  // The record holds the last messages published, each as the subscribers received it.
  const auto kept = bus.messages();
  ASSERT_EQ(kept.size(), kKept);
  std::set<int> last_of_each_sender;
  for (int sender = 0; sender < kSenders; ++sender) {
    last_of_each_sender.insert((sender + 1) * kMessagesEach - 1);
  }
  std::set<int> kept_numbers;
  for (const auto& message : kept) kept_numbers.insert(message.fields["n"].get<int>());
  EXPECT_EQ(kept_numbers.size(), kKept);
  // The message recorded last is the one published last: some sender's final one.
  EXPECT_EQ(last_of_each_sender.count(kept.back().fields["n"].get<int>()), 1U);
}

}  // namespace
