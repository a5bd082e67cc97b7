// Where the platform key may be sent: the platform's REST address, parsed as a URL, and the
// decision whether a request target lies on it.
//
// - An address is an http or https URL (the scheme in any case) of a host, with an optional port
//   (80 or 443 when none is given) and path. Credentials in the authority are refused, since
//   "user@host" or "host:port@other" would make two addresses look alike that connect to
//   different hosts; so is an empty port, a port outside 1-65535, and a host that is no IPv4 or
//   IPv6 literal nor, once its percent-escapes are decoded, a name of letters, digits, "-" and
//   ".". Host names compare without regard to case, IPv6 literals by the address they denote.
// - A target with a scheme or an authority, or text that is no URL reference at all, names a
//   host of its own: it is accepted only when its scheme, host and port are the base address's,
//   and then its path ("/" when empty) and query are requested. Any other target is a path joined
//   to the base address's path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace integrations::embedded_host {

struct PlatformAddress {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; an IPv6 literal in brackets, in its shortest form
  int port = 0;
  std::string path;   // as written, possibly empty
  std::string query;  // with its "?", or empty

  // "scheme://host:port", what a client connects to.
  std::string origin() const;
};

// Nullopt for text that is no such address.
std::optional<PlatformAddress> parse_platform_address(std::string_view text);

// The path to request on `base`'s origin for `target`; nullopt when the target names another
// scheme, host or port, or no address at all.
std::optional<std::string> path_on(const PlatformAddress& base, const std::string& target);

}  // namespace integrations::embedded_host
