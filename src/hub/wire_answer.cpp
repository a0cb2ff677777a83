/*
 * Writes a HubAnswer's head as HTTP/1.1 text. It takes the status line from a fixed table and the
 * CORS and content headers from the answer's origin and kind. Then it adds Content-Length and
 * Connection framing, chosen from WireOptions.
 */
#include "hub/wire_answer.hpp"

#include <string_view>

namespace tovira::hub {
namespace {

std::string_view status_line(unsigned status) {
  switch (status) {
    case 200:
      return "HTTP/1.1 200 OK\r\n";
    case 204:
      return "HTTP/1.1 204 No Content\r\n";
    case 400:
      return "HTTP/1.1 400 Bad Request\r\n";
    case 403:
      return "HTTP/1.1 403 Forbidden\r\n";
    case 404:
      return "HTTP/1.1 404 Not Found\r\n";
    case 413:
      return "HTTP/1.1 413 Content Too Large\r\n";
    case 421:
      return "HTTP/1.1 421 Misdirected Request\r\n";
    case 431:
      return "HTTP/1.1 431 Request Header Fields Too Large\r\n";
    // Any status missing from the table goes out as 500, whatever the answer set.
    default:
      return "HTTP/1.1 500 Internal Server Error\r\n";
  }
}

}  // namespace

void append_wire_header(std::string& out, const HubAnswer& answer, const WireOptions& options) {
  out += status_line(answer.status);
  // An empty allow_origin sends no origin header at all.
  if (!answer.allow_origin.empty()) {
    out += "Access-Control-Allow-Origin: ";
    out += answer.allow_origin;
    out += "\r\n";
  }
  switch (answer.kind) {
    case AnswerKind::preflight:
      out += "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n";
      out += "Access-Control-Allow-Headers: Content-Type, Authorization, Idempotency-Key\r\n";
      break;
    case AnswerKind::json:
      out += "Content-Type: application/json\r\n";
      break;
    case AnswerKind::html:
      out += "Content-Type: text/html; charset=utf-8\r\n";
      break;
    // A refused preflight adds neither a content type nor the allowed methods.
    case AnswerKind::empty:
      break;
  }
  if (answer.vary_origin) {
    // RFC 9110 12.5.5: caches must not hand one origin's answer to another.
    out += "Vary: Origin\r\n";
  }
  // RFC 9110 8.6: a 204 carries no Content-Length.
  if (answer.status != 204) {
    out += "Content-Length: ";
    // body_text() also covers shared_body, so a shared listing is measured without being copied.
    out += std::to_string(answer.body_text().size());
    out += "\r\n";
  }
  // HTTP/1.1 keeps connections open by default, so only HTTP/1.0 needs keep-alive stated. A close
  // is announced in either version.
  if (!options.keep_alive) {
    out += "Connection: close\r\n";
  } else if (options.http_1_0) {
    out += "Connection: keep-alive\r\n";
  }
  // The blank line ends the header, and the body follows it directly.
  out += "\r\n";
}

}  // namespace tovira::hub
