// Asking the platform for its decisions and checking their shape.
#include "integrations/connectors/internal/platform_decisions.hpp"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace integrations::connectors {

namespace {

host::Value with_items(host::Value decision, std::size_t items, std::string_view what) {
  if (!decision.is_array()) {
    throw std::invalid_argument("the " + std::string(what) + " is not a sequence but " +
                                std::string(decision.type_name()));
  }
  if (decision.size() != items) {
    throw std::invalid_argument("the " + std::string(what) + " has " +
                                std::to_string(decision.size()) + " items where " +
                                std::to_string(items) + " are expected");
  }
  return decision;
}

}  // namespace

host::Value active_primary_decision(const host::Host& platform) {
  return with_items(platform.utils->is_active_primary(), 2, "active-primary decision");
}

host::Value cluster_decision(const host::Host& platform) {
  return with_items(platform.utils->check_broadcast_to_cluster(), 3, "cluster decision");
}

}  // namespace integrations::connectors
