// Parsing the platform's address and its targets with Boost.URL.
#include "integrations/embedded_host/platform_address.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

namespace integrations::embedded_host {

namespace {

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 may have.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<int> port_of(std::string_view digits) {
  // Five digits at most keep std::stoi below from overflowing. "99999" still converts and then
  // fails the range check, while "00080" gives 80.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  const int port = std::stoi(std::string(digits));
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

bool is_host_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.';
  });
}

// The host as one text per host: literals in their canonical form, names decoded and in lower
// case; nullopt for a host that is none of these.
std::optional<std::string> canonical_host(const boost::urls::url_view& url) {
  // Two spellings of one host must yield equal text here, since path_on compares hosts as plain
  // strings.
  switch (url.host_type()) {
    case boost::urls::host_type::ipv4:
      return url.host_ipv4_address().to_string();
    case boost::urls::host_type::ipv6: {
      // Built by appending to a fresh text: GCC 12 at -O3 takes assigning or prepending a literal
      // for an overlapping copy and fails the release build.
      std::string literal(1, '[');
      literal += url.host_ipv6_address().to_string();
      literal += "]";
      return literal;
    }
    case boost::urls::host_type::name: {
      // host() returns the name with its percent-escapes decoded, so the check sees the real
      // characters: "ex%41mple" becomes "example", while "a%2Fb" becomes "a/b" and is refused.
      std::string name = lower(url.host());
      if (!is_host_name(name)) return std::nullopt;
      return name;
    }
    default:
      return std::nullopt;
  }
}

std::optional<PlatformAddress> address_of(const boost::urls::url_view& url) {
  // The view only refers to the parsed text, so each part is copied into strings the result owns.
  PlatformAddress address;
  address.scheme = lower(std::string(url.scheme()));
  int default_port = 0;
  if (address.scheme == "http") {
    default_port = 80;
  } else if (address.scheme == "https") {
    default_port = 443;
  } else {
    return std::nullopt;
  }
  if (!url.has_authority() || url.has_userinfo()) return std::nullopt;
  const auto host = canonical_host(url);
  if (!host) return std::nullopt;
  address.host = *host;
  // An authority ending in a bare colon counts as having a port. Its empty digits make port_of
  // fail, so the address is refused instead of getting the default port.
  if (url.has_port()) {
    const auto port = port_of(url.port());
    if (!port) return std::nullopt;
    address.port = *port;
  } else {
    address.port = default_port;
  }
  address.path = std::string(url.encoded_path());
  // A lone "?" also counts as a query and is kept as "?", so the requested target stays as it was
  // written.
  if (url.has_query()) {
    std::string query(1, '?');
    query += std::string_view(url.encoded_query());
    address.query = std::move(query);
  }
  return address;
}

}  // namespace

std::string PlatformAddress::origin() const {
  return scheme + "://" + host + ":" + std::to_string(port);
}

std::optional<PlatformAddress> parse_platform_address(std::string_view text) {
  const auto url = boost::urls::parse_uri(text);
  if (!url) return std::nullopt;
  return address_of(*url);
}

std::optional<std::string> path_on(const PlatformAddress& base, const std::string& target) {
  const auto reference = boost::urls::parse_uri_reference(target);
  // Only a target that names no host is joined to the base path. One such as "//other/x" has an
  // authority, so it goes on to the full parse below, which refuses it for lacking a scheme.
  if (reference && !reference->has_scheme() && !reference->has_authority()) {
    // Trailing slashes are removed so that the join has exactly one: "/api/" with "items" or
    // "/items" gives "/api/items", and an empty target gives "/api/". A query in the target stays
    // part of its text.
    std::string prefix = base.path;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    return prefix + (!target.empty() && target.front() == '/' ? target : "/" + target);
  }
  const auto address = parse_platform_address(target);
  if (!address || address->scheme != base.scheme || address->host != base.host ||
      address->port != base.port) {
    return std::nullopt;
  }
  return (address->path.empty() ? "/" : address->path) + address->query;
}

}  // namespace integrations::embedded_host
