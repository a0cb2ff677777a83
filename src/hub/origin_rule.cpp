#include "hub/origin_rule.hpp"

#include "config/identity.hpp"

namespace tovira::hub {
namespace {

// The configured origins end in "/"; an Origin header is the serialised
// origin, without a path (RFC 6454 6.1).
bool names(std::string_view configured, std::string_view origin) {
  if (configured.ends_with('/')) {
    configured.remove_suffix(1);
  }
  return origin == configured;
}

}  // namespace

bool is_application_origin(std::string_view origin) {
#ifdef TOVIRA_DEV_BUILD
  if (names(config::kDevelopmentOrigin, origin)) {
    return true;
  }
#endif
  return names(config::kProductionOrigin, origin);
}

}  // namespace tovira::hub
