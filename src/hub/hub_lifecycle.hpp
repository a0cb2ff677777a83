#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/result.hpp"

namespace tovira::hub {

// The hub's status record. Serialised with its keys in declaration order.
struct HubInfo {
  bool is_running = false;
  std::uint16_t port = 0;
  std::string local_ip;
  std::string hub_url;
  std::uint64_t tickets_count = 0;
};

// Compact JSON: {"is_running":..,"port":..,"local_ip":..,"hub_url":..,"tickets_count":..}
std::string to_json_text(const HubInfo& info);

// Any thread. Absent port means 4040; port 0 lets the system choose and the
// status then reports the port actually bound.
Result<HubInfo> start_embedded_hub(std::optional<std::uint16_t> port);
Result<HubInfo> stop_embedded_hub();
Result<HubInfo> get_embedded_hub_status();

}  // namespace tovira::hub
