#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tovira::hub {

enum class RequestMethod { get, post, options, other };

struct HubRequest {
  RequestMethod method = RequestMethod::other;
  std::string_view target;  // as sent in the request line
  std::string body;
};

enum class AnswerKind {
  preflight,  // 204 with the allowed methods and headers, no body
  json,       // Content-Type application/json
  html,       // Content-Type text/html; charset=utf-8
};

struct HubAnswer {
  unsigned status = 200;
  AnswerKind kind = AnswerKind::json;
  std::string body;
  // Set instead of `body` for a large text that other answers share.
  std::shared_ptr<const std::string> shared_body;

  std::string_view body_text() const { return shared_body ? *shared_body : body; }
};

// Hub thread. Runs the matching route to completion. Paths compare byte for
// byte; any method other than GET, POST and OPTIONS is simply not routed.
HubAnswer route_request(HubRequest request);

}  // namespace tovira::hub
