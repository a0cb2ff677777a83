/*
 * Table test of is_lan_host: which host strings, with or without a port, count as staying on the
 * local network.
 */
#include "hub/host_rule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovira::hub {
namespace {

TEST(HostRuleTest, AcceptsOnlyNamesThatStayOnTheLan) {
  // Accepted: IPv4 literals, bracketed IPv6, localhost in any case, single-label names, and names
  // under .local, .lan, .internal or .home.arpa, in any case and with a trailing dot. A port is
  // allowed if it is numeric and in range. Refused: other domains, bare suffixes such as
  // home.arpa, unbracketed IPv6, empty or bad ports, underscores, spaces, a leading hyphen and
  // empty labels.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"192.168.1.20", true},
      {"192.168.1.20:4040", true},
      {"127.0.0.1:4040", true},
      {"[::1]", true},
      {"[::1]:4040", true},
      {"[fe80::1]:4040", true},
      {"localhost", true},
      {"LOCALHOST:4040", true},
      {"kitchen", true},
      {"kitchen-2:4040", true},
      {"till.local", true},
      {"till.LOCAL:4040", true},
      {"till.local.:4040", true},
      {"pos.lan", true},
      {"hub.internal", true},
      {"a.b.home.arpa:4040", true},
      {"evil.example", false},
      {"evil.example:4040", false},
      {"127.0.0.1.nip.io", false},
      {"local", true},  // one label, as any station name
      {"evillocal", true},
      {"evil.local.example", false},
      {"xlan", true},
      {"x.xlan", false},
      {"home.arpa", false},
      {"", false},
      {":4040", false},
      {"host:", false},
      {"host:port", false},
      {"host:40400000", false},
      {"192.168.1.20:4040:1", false},
      {"::1", false},  // IPv6 only in brackets
      {"[::1", false},
      {"[::1]x", false},
      {"[kitchen]", false},
      {"-kitchen", false},
      {"kit_chen.local", false},
      {"kit chen", false},
      {"a..local", false},
      {"1.2.3", false},  // neither an IPv4 literal nor a LAN name
  };
  for (const auto& [host, allowed] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(is_lan_host(host), allowed);
  }
}

}  // namespace
}  // namespace tovira::hub
