// The names under which the recording host logs each host call ("utils.broadcast_message"), so
// that a fault planned on a misspelt call is refused instead of never firing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace integrations::test_host {

bool is_known_host_call(std::string_view name);

// Every name, "<facility>.<method>", facility by facility.
std::vector<std::string> host_call_names();

// "<facility>.<method>" in general terms, for the refusal of an unknown name.
std::string host_call_name_hint();

}  // namespace integrations::test_host
