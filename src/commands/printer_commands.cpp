#include "commands/printer_commands.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include "commands/printer_address.hpp"
#include "commands/printer_socket.hpp"

namespace tovira::commands {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPrintConnectTimeout{3000};
constexpr milliseconds kProbeConnectTimeout{1500};
constexpr milliseconds kSendTimeout{5000};
// A job once connected gets a base time plus time for its size, so that a
// device taking a byte now and then cannot hold the command thread for ever.
constexpr std::chrono::seconds kJobBaseTime{5};
constexpr std::size_t kJobBytesPerExtraSecond = 64 * 1024;
constexpr std::chrono::seconds kJobTimeLimit{120};

Error prefixed(std::string_view prefix, std::string_view description) {
  std::string text(prefix);
  text.append(description);
  return Error{std::move(text)};
}

}  // namespace

std::chrono::seconds print_job_time_limit(std::size_t bytes) {
  const auto extra = std::chrono::seconds(std::min<std::size_t>(
      bytes / kJobBytesPerExtraSecond, (kJobTimeLimit - kJobBaseTime).count()));
  return kJobBaseTime + extra;
}

std::array<std::uint8_t, 5> drawer_kick_sequence(std::optional<std::uint8_t> pin) {
  const std::uint8_t connector = pin == 5 ? 0x01 : 0x00;
  return {0x1B, 0x70, connector, 0x19, 0xFA};
}

Status print_raw_lan(std::string_view printer_ip, std::optional<std::uint16_t> port,
                     std::span<const std::uint8_t> data) {
  const std::string address_text = printer_address_text(printer_ip, port);
  const auto address = parse_socket_address(address_text);
  if (!address) {
    return prefixed("Invalid printer address " + address_text + ": ", address.error());
  }
  auto socket = PrinterSocket::connect(address.value(), kPrintConnectTimeout);
  if (!socket) {
    return prefixed("Could not connect to printer at " + address_text + ": ", socket.error());
  }
  PrinterSocket& connection = socket.value();
  const auto deadline = std::chrono::steady_clock::now() + print_job_time_limit(data.size());
  // A job answered as failed must not print after all: closing normally would
  // leave the system delivering the bytes it still holds, so the receipt would
  // come out after the page was told it failed, and twice after a retry. A
  // reset drops them.
  const auto fail = [&connection](std::string_view prefix, std::string_view description) {
    connection.abort_connection();
    return prefixed(prefix, description);
  };
  if (auto set = connection.set_send_timeout(kSendTimeout); !set) {
    return fail("Write timeout error: ", set.error());
  }
  if (auto sent = connection.send_all(data, deadline); !sent) {
    return fail("Failed to write bytes to printer: ", sent.error());
  }
  if (auto finished = connection.finish_sending(kSendTimeout, deadline); !finished) {
    return fail("Failed to write bytes to printer: ", finished.error());
  }
  return ok_status();
}

Result<bool> check_printer_online(std::string_view printer_ip, std::optional<std::uint16_t> port) {
  const auto address = parse_socket_address(printer_address_text(printer_ip, port));
  if (!address)
    return prefixed("Invalid IP: ", address.error());
  return PrinterSocket::connect(address.value(), kProbeConnectTimeout).ok();
}

Status kick_cash_drawer_lan(std::string_view printer_ip, std::optional<std::uint16_t> port,
                            std::optional<std::uint8_t> pin) {
  const auto sequence = drawer_kick_sequence(pin);
  return print_raw_lan(printer_ip, port, sequence);
}

}  // namespace tovira::commands
