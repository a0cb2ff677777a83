#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "support/result.hpp"

namespace tovira::commands {

// The ESC/POS drawer-kick pulse "ESC p m t1 t2": connector m (0 = pin 2,
// 1 = pin 5), 50 ms on, 500 ms off. Only a given pin 5 selects connector 1.
std::array<std::uint8_t, 5> drawer_kick_sequence(std::optional<std::uint8_t> pin);

// The printer commands. Each opens one connection of its own and closes it
// before returning; they block the calling thread for up to their connect
// time-out (3 s, 1.5 s for the probe) plus the send time.
Status print_raw_lan(std::string_view printer_ip, std::optional<std::uint16_t> port,
                     std::span<const std::uint8_t> data);
// True when a connection could be made; fails only for an unparsable address.
Result<bool> check_printer_online(std::string_view printer_ip, std::optional<std::uint16_t> port);
Status kick_cash_drawer_lan(std::string_view printer_ip, std::optional<std::uint16_t> port,
                            std::optional<std::uint8_t> pin);

}  // namespace tovira::commands
