/*
 * Tests two address helpers. printer_address_text only trims the IP and appends a port, 9100 when
 * none is given, without checking anything. parse_socket_address accepts only a numeric IPv4
 * literal or a bracketed IPv6 literal, followed by a colon and a decimal port. A local describe
 * helper turns a parsed SocketAddress back into text, so each accepted case can be compared as a
 * string, and every rejection must carry the same error text.
 */
#include "commands/printer_address.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace tovira::commands {
namespace {

TEST(PrinterAddressText, TrimmedIpColonPortOr9100) {
  EXPECT_EQ(printer_address_text("   192.168.1.50\n", std::nullopt), "192.168.1.50:9100");
  EXPECT_EQ(printer_address_text("192.168.1.50", 9101), "192.168.1.50:9101");
  // No validation happens here: an IP that already carries a port gets a second one, and the
  // parser below rejects that doubled form.
  EXPECT_EQ(printer_address_text("192.168.1.50:9100", std::nullopt), "192.168.1.50:9100:9100");
  EXPECT_EQ(printer_address_text("[fe80::1]", 0), "[fe80::1]:0");
  EXPECT_EQ(printer_address_text("", 65535), ":65535");
}

// Any family other than AF_INET is read as IPv6. Ports are stored in network byte order, so ntohs
// is needed before printing, and INET6_ADDRSTRLEN is large enough for either family's text.
std::string describe(const SocketAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.storage.ss_family == AF_INET) {
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(address.storage);
    inet_ntop(AF_INET, &in4.sin_addr, text, sizeof(text));
    return std::string(text) + " port " + std::to_string(ntohs(in4.sin_port));
  }
  const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address.storage);
  inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof(text));
  return "[" + std::string(text) + "] port " + std::to_string(ntohs(in6.sin6_port));
}

TEST(ParseSocketAddress, AcceptsOnlyLiterals) {
  struct Case {
    std::string text;
    const char* parsed;  // nullptr: rejected
  };
  // The port may have leading zeros ("09100" gives 9100), but an octet may not ("01"). Signs,
  // spaces, hex, 65536 and above, names, zone ids, empty brackets and a NUL byte inside the text
  // are all rejected.
  const Case cases[] = {
      {"192.168.1.50:9100", "192.168.1.50 port 9100"},
      {"0.0.0.0:0", "0.0.0.0 port 0"},
      {"255.255.255.255:65535", "255.255.255.255 port 65535"},
      {"[::1]:9100", "[::1] port 9100"},
      {"[fe80::1]:9100", "[fe80::1] port 9100"},
      {"[::ffff:10.0.0.1]:1", "[::ffff:10.0.0.1] port 1"},
      {"[2001:db8::7]:09100", "[2001:db8::7] port 9100"},
      {"192.168.1.50:9100:9100", nullptr},
      {"192.168.1.50", nullptr},
      {"192.168.1.50:", nullptr},
      {"192.168.1.50:65536", nullptr},
      {"192.168.1.50:99999", nullptr},
      {"192.168.1.50:100000", nullptr},
      {"192.168.1.50:-1", nullptr},
      {"192.168.1.50:+1", nullptr},
      {"192.168.1.50: 1", nullptr},
      {"192.168.1.50:0x10", nullptr},
      {"192.168.01.50:9100", nullptr},  // no octal-looking octets
      {"192.168.1:9100", nullptr},
      {"3232235826:9100", nullptr},
      {"0x7f.0.0.1:9100", nullptr},
      {"192.168.1.50.1:9100", nullptr},
      {" 192.168.1.50:9100", nullptr},
      {"printer.local:9100", nullptr},
      {"localhost:9100", nullptr},
      {"fe80::1:9100", nullptr},
      {"[fe80::1]", nullptr},
      {"[fe80::1]9100", nullptr},
      {"[fe80::1%eth0]:9100", nullptr},
      {"[192.168.1.50]:9100", nullptr},
      {"[]:9100", nullptr},
      {std::string("1.2.3.4\0junk:9100", 17), nullptr},
      {":9100", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_socket_address(c.text);
    if (c.parsed == nullptr) {
      // gtest evaluates the streamed message only when the assertion fails, so
      // describe(parsed.value()) runs only on an unexpected success and shows what was wrongly
      // accepted.
      ASSERT_FALSE(parsed.ok()) << describe(parsed.value());
      EXPECT_EQ(parsed.error(), "invalid socket address syntax");
    } else {
      ASSERT_TRUE(parsed.ok());
      EXPECT_EQ(describe(parsed.value()), c.parsed);
    }
  }
}

}  // namespace
}  // namespace tovira::commands
