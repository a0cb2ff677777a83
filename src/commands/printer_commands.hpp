#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "support/result.hpp"

namespace tovira::commands {

// The ESC/POS drawer-kick pulse "ESC p m t1 t2": connector m (0 = pin 2,
// 1 = pin 5), 50 ms on, 500 ms off. Only a given pin 5 selects connector 1.
std::array<std::uint8_t, 5> drawer_kick_sequence(std::optional<std::uint8_t> pin);

// How long a print job may take once connected: 5 s plus 1 s for each whole
// 64 KiB of data, at most 120 s.
std::chrono::seconds print_job_time_limit(std::size_t bytes);

// The printer commands. Each opens one connection of its own and closes it
// before returning; they block the calling thread for up to their connect
// time-out (3 s, 1.5 s for the probe) plus the job's time limit. A job that
// fails once connected (send error, 5 s without progress, time limit reached)
// ends its connection with a reset, so nothing of it prints afterwards.
Status print_raw_lan(std::string_view printer_ip, std::optional<std::uint16_t> port,
                     std::span<const std::uint8_t> data);
// True when a connection could be made; fails only for an unparsable address.
Result<bool> check_printer_online(std::string_view printer_ip, std::optional<std::uint16_t> port);
Status kick_cash_drawer_lan(std::string_view printer_ip, std::optional<std::uint16_t> port,
                            std::optional<std::uint8_t> pin);

}  // namespace tovira::commands
