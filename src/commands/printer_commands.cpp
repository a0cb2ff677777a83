#include "commands/printer_commands.hpp"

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

Error prefixed(std::string_view prefix, std::string_view description) {
  std::string text(prefix);
  text.append(description);
  return Error{std::move(text)};
}

}  // namespace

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
  if (auto set = socket.value().set_send_timeout(kSendTimeout); !set) {
    return prefixed("Write timeout error: ", set.error());
  }
  if (auto sent = socket.value().send_all(data); !sent) {
    return prefixed("Failed to write bytes to printer: ", sent.error());
  }
  if (auto finished = socket.value().finish_sending(kSendTimeout); !finished) {
    return prefixed("Failed to write bytes to printer: ", finished.error());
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
