#include "hub/http_server.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <boost/asio/completion_condition.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "hub/wire_answer.hpp"

namespace tovira::hub {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

// Enough read-ahead for a header at its limit plus a pipelined request; the
// body is moved into the request as it arrives.
constexpr std::size_t kReadBufferLimit = kMaxRequestHeader + 64 * 1024;

// How long a closing connection may still deliver input that is dropped.
constexpr std::chrono::seconds kLingerTime{2};
constexpr std::size_t kDrainChunk = 64 * 1024;
// Once the hub stops, an answer still being written gets at most this long,
// so a client that does not read cannot hold up the next start.
constexpr std::chrono::milliseconds kStopGrace{500};

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

RequestMethod method_of(http::verb verb) {
  switch (verb) {
    case http::verb::get:
      return RequestMethod::get;
    case http::verb::post:
      return RequestMethod::post;
    case http::verb::options:
      return RequestMethod::options;
    default:
      return RequestMethod::other;
  }
}

// A header sent more than once reads as empty, which no rule accepts: two
// Origins or two Hosts are not a request any browser makes.
template <class Fields>
std::optional<std::string_view> single_header(const Fields& fields, std::string_view name) {
  const auto [first, last] = fields.equal_range(name);
  if (first == last) {
    return std::nullopt;
  }
  if (std::next(first) != last) {
    return std::string_view{};
  }
  return first->value();
}

HubAnswer plain_answer(unsigned status, std::string body) {
  HubAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

bool is_parse_error(const error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

}  // namespace

class Session;

class HttpServer::Impl {
 public:
  Impl(const ServerLimits& limits, RequestHandler handler)
      : limits_(limits),
        handler_(std::move(handler)),
        connection_cap_(connection_cap(limits.max_connections, soft_descriptor_limit())),
        acceptor_(io_),
        poll_timer_(io_) {}

  error_code bind(std::uint16_t port) {
    error_code ec;
    const tcp::endpoint endpoint(tcp::v4(), port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) {
      // A restart on the same port must not wait for TIME_WAIT connections.
      acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    }
    if (!ec) {
      acceptor_.bind(endpoint, ec);
    }
    if (!ec) {
      acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    }
    return ec;
  }

  std::uint16_t port() const {
    error_code ec;
    return acceptor_.local_endpoint(ec).port();
  }

  void run();
  void stop() {
    asio::post(io_, [this] {
      if (!stopping_) {
        shut_down();
      }
    });
  }

  HubAnswer handle(HubRequest request) { return handler_(std::move(request)); }
  const ServerLimits& limits() const { return limits_; }
  bool stopping() const { return stopping_; }
  std::uint64_t add(Session* session) {
    sessions_.emplace(next_session_id_, session);
    ++open_sessions_;
    return next_session_id_++;
  }
  void closed_one() {
    --open_sessions_;
    end_poll_when_done();
  }
  void remove(std::uint64_t id) { sessions_.erase(id); }

 private:
  void accept();
  void on_accept(const error_code& ec, tcp::socket socket);
  void arm_poll_timer();
  void on_poll(const error_code& ec);
  void shut_down();
  void end_poll_when_done();
  bool close_oldest_idle();

  ServerLimits limits_;
  RequestHandler handler_;
  // Half the process's descriptors at most, so that the rest of the program
  // (web views, databases, printers) still finds some when the LAN crowds in.
  std::size_t connection_cap_;
  // Declared before the io_context so that sessions destroyed along with
  // pending handlers can still unregister. Keyed by arrival, oldest first.
  std::map<std::uint64_t, Session*> sessions_;
  std::uint64_t next_session_id_ = 0;
  // Sessions whose socket is still open; closed ones linger in the map until
  // their last handler has run.
  std::size_t open_sessions_ = 0;
  asio::io_context io_{1};
  tcp::acceptor acceptor_;
  asio::steady_timer poll_timer_;
  bool stopping_ = false;
  bool accept_paused_ = false;
};

// One accepted connection: reads requests one after the other, hands each
// complete one to the server's handler and writes its answer before reading
// the next.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpServer::Impl& server)
      : socket_(std::move(socket)), server_(server), id_(server_.add(this)) {
    error_code ignored;
    peer_ip_ = socket_.remote_endpoint(ignored).address().to_string();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (open_) {
      server_.closed_one();
    }
    server_.remove(id_);
  }

  void start() { read_request(); }

  // The hub is stopping: a connection waiting for a request is closed now,
  // one being answered after its answer is out.
  void on_server_stop() {
    if (!writing_) {
      close();
      return;
    }
    latest_deadline_ = Clock::now() + kStopGrace;
    deadline_ = std::min(deadline_, latest_deadline_);
  }

  void close_if_late(Clock::time_point now) {
    if (now < deadline_) {
      return;
    }
    // The socket buffer may hold megabytes of an answer: a client draining
    // it is making progress even though no write has completed. After a
    // stop, progress no longer buys time.
    if (writing_ && now < latest_deadline_) {
      const std::size_t queued = unsent_bytes();
      if (queued < queued_) {
        queued_ = queued;
        extend_deadline(server_.limits().request_timeout);
        return;
      }
    }
    close();
  }

  // Waiting for a request of which nothing has arrived yet: closing it loses
  // no work.
  bool idle() const { return open_ && awaiting_request_ && buffer_.size() == 0; }

  void close() {
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    if (open_) {
      open_ = false;
      server_.closed_one();
    }
  }

 private:
  void read_request() {
    if (server_.stopping()) {
      close();
      return;
    }
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeader);
    parser_->body_limit(kMaxRequestBody);
    extend_deadline(server_.limits().request_timeout);
    awaiting_request_ = true;
    http::async_read_header(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](const error_code& ec, std::size_t) { self->on_header(ec); });
  }

  void on_header(const error_code& ec) {
    awaiting_request_ = false;
    if (ec) {
      fail_read(ec);
      return;
    }
    const auto& request = parser_->get();
    if (!parser_->is_done() && request.version() >= 11 &&
        beast::iequals(request[http::field::expect], "100-continue")) {
      // RFC 9110 10.1.1: the client may wait for this before sending its
      // body; an HTTP/1.0 client must not be sent it.
      writing_ = true;
      asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](const error_code& ec, std::size_t) {
                          self->writing_ = false;
                          if (ec || self->server_.stopping()) {
                            self->close();
                            return;
                          }
                          self->read_body();
                        });
      return;
    }
    read_body();
  }

  void read_body() {
    if (parser_->is_done()) {
      answer_request();
      return;
    }
    http::async_read(socket_, buffer_, *parser_,
                     [self = shared_from_this()](const error_code& ec, std::size_t) {
                       if (ec) {
                         self->fail_read(ec);
                         return;
                       }
                       self->answer_request();
                     });
  }

  void fail_read(const error_code& ec) {
    if (ec == http::error::body_limit) {
      send_final(413, refusal_body("Request body exceeds 1 MiB"));
    } else if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      send_final(431, refusal_body("Request header too large"));
    } else if (is_parse_error(ec)) {
      send_final(400, refusal_body("Malformed request"));
    } else {
      // End of stream, time-out, reset or a stop: nothing to answer.
      close();
    }
  }

  void answer_request() {
    auto& request = parser_->get();
    keep_alive_ = request.keep_alive();
    const bool head = request.method() == http::verb::head;
    HubAnswer answer;
    try {
      HubRequest routed;
      routed.method = method_of(request.method());
      routed.target = request.target();
      routed.body = std::move(request.body());
      routed.origin = single_header(request, "Origin");
      routed.host = single_header(request, "Host");
      routed.fetch_dest = single_header(request, "Sec-Fetch-Dest");
      routed.peer_ip = peer_ip_;
      answer = server_.handle(std::move(routed));
    } catch (const std::exception&) {
      answer = plain_answer(500, refusal_body("Internal error"));
    }
    out_.clear();
    append_wire_header(out_, answer,
                       {.keep_alive = keep_alive_, .http_1_0 = request.version() < 11});
    if (!head) {
      answer_ = std::move(answer);
    }
    parser_.reset();
    write_out();
  }

  // An error answer after which the rest of the request cannot be framed, so
  // the connection ends once it is sent.
  void send_final(unsigned status, std::string body) {
    keep_alive_ = false;
    answer_ = plain_answer(status, std::move(body));
    out_.clear();
    append_wire_header(out_, answer_, {.keep_alive = false, .http_1_0 = false});
    write_out();
  }

  void write_out() {
    // Header and body leave in one gathered send: no client waits on Nagle's
    // algorithm and delayed ACKs, and a shared listing is not copied.
    writing_ = true;
    extend_deadline(server_.limits().request_timeout);
    const std::string_view body = answer_.body_text();
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(out_),
                                                    asio::buffer(body.data(), body.size())};
    sent_ = 0;
    queued_ = std::numeric_limits<std::size_t>::max();
    asio::async_write(
        socket_, buffers,
        // The deadline runs from the last progress: a slow reader gets the
        // whole answer, a stalled one is cut off.
        [this](const error_code& ec, std::size_t sent) -> std::size_t {
          if (ec) {
            return 0;
          }
          if (sent > sent_) {
            sent_ = sent;
            queued_ = unsent_bytes();
            extend_deadline(server_.limits().request_timeout);
          }
          return std::numeric_limits<std::size_t>::max();
        },
        [self = shared_from_this()](const error_code& ec, std::size_t) {
          self->writing_ = false;
          self->answer_ = {};
          if (ec) {
            self->close();
          } else if (!self->keep_alive_) {
            self->finish();
          } else {
            self->read_request();
          }
        });
  }

  // Ends a connection after its last answer. Closing at once while the
  // client is still sending (a refused body) would reset the connection and
  // could destroy the answer before the client reads it, so the rest of the
  // input is read and dropped until the client closes or the deadline passes.
  void finish() {
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    extend_deadline(std::min<Clock::duration>(server_.limits().request_timeout, kLingerTime));
    drain();
  }

  void drain() {
    if (server_.stopping()) {
      close();
      return;
    }
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(kDrainChunk),
                            [self = shared_from_this()](const error_code& ec, std::size_t) {
                              if (ec) {
                                self->close();
                                return;
                              }
                              self->drain();
                            });
  }

  // Bytes handed to the kernel that the client has not yet acknowledged.
  std::size_t unsent_bytes() {
    int queued = 0;
    if (::ioctl(socket_.native_handle(), SIOCOUTQ, &queued) != 0 || queued < 0) {
      return 0;
    }
    return static_cast<std::size_t>(queued);
  }

  void extend_deadline(Clock::duration allowed) {
    deadline_ = std::min(Clock::now() + allowed, latest_deadline_);
  }

  tcp::socket socket_;
  std::string peer_ip_;
  // Reading a request, draining input or the next progress in writing an
  // answer must come by this point; the server's poll sweeps late
  // connections away. Checking
  // from the poll instead of arming a timer per operation keeps timer
  // system calls off the per-request path.
  Clock::time_point deadline_;
  // No deadline reaches past this one, set when the hub stops.
  Clock::time_point latest_deadline_ = Clock::time_point::max();
  beast::flat_buffer buffer_{kReadBufferLimit};
  std::optional<http::request_parser<http::string_body>> parser_;
  // The answer being written: its header here, its body (possibly shared
  // with other connections) held until the write ends.
  std::string out_;
  HubAnswer answer_;
  // Bytes of the answer handed to the kernel, and how many of them it still
  // held when last looked at.
  std::size_t sent_ = 0;
  std::size_t queued_ = 0;
  HttpServer::Impl& server_;
  std::uint64_t id_;
  bool open_ = true;
  bool awaiting_request_ = false;
  bool writing_ = false;
  bool keep_alive_ = true;
};

void HttpServer::Impl::run() {
  accept();
  arm_poll_timer();
  // A handler that throws (memory exhaustion) loses its connection, not the
  // hub; run() may be called again after an exception.
  while (true) {
    try {
      io_.run();
      return;
    } catch (const std::exception&) {
    }
  }
}

void HttpServer::Impl::accept() {
  acceptor_.async_accept(
      [this](const error_code& ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
}

void HttpServer::Impl::on_accept(const error_code& ec, tcp::socket socket) {
  if (stopping_ || ec == asio::error::operation_aborted) {
    return;
  }
  if (ec) {
    // Out of descriptors and the like pass; try again at the next poll
    // rather than spinning.
    accept_paused_ = true;
    return;
  }
  error_code ignored;
  if (open_sessions_ >= connection_cap_ && !close_oldest_idle()) {
    socket.close(ignored);
  } else {
    socket.set_option(tcp::no_delay(true), ignored);
    try {
      std::make_shared<Session>(std::move(socket), *this)->start();
    } catch (const std::exception&) {
      // Out of memory: this connection is dropped, the listener keeps going.
    }
  }
  accept();
}

// At the cap a newcomer takes the place of the longest-held connection that
// is only waiting for a request; when every one is busy, the newcomer is
// refused instead.
bool HttpServer::Impl::close_oldest_idle() {
  for (const auto& [id, session] : sessions_) {
    if (session->idle()) {
      session->close();
      return true;
    }
  }
  return false;
}

void HttpServer::Impl::arm_poll_timer() {
  poll_timer_.expires_after(limits_.poll_interval);
  poll_timer_.async_wait([this](const error_code& ec) { on_poll(ec); });
}

void HttpServer::Impl::on_poll(const error_code& ec) {
  if (ec) {
    return;
  }
  const auto now = Clock::now();
  for (const auto& [id, session] : sessions_) {
    session->close_if_late(now);
  }
  if (!stopping_ && accept_paused_) {
    accept_paused_ = false;
    accept();
  }
  // After a stop, answers still being written get a short grace; closed
  // connections only wait for their cancelled handlers, which need no poll.
  if (!stopping_ || open_sessions_ > 0) {
    arm_poll_timer();
  }
}

void HttpServer::Impl::shut_down() {
  stopping_ = true;
  error_code ignored;
  acceptor_.close(ignored);
  // Closing only cancels pending operations; their handlers run later, so
  // the set does not change while it is walked.
  for (const auto& [id, session] : sessions_) {
    session->on_server_stop();
  }
  end_poll_when_done();
}

// Once a stopping server's last connection is closed nothing is left for the
// poll to cut off; cancelling it lets run() return without waiting for it.
// Sessions exist only while run() serves, so the timer is still there.
void HttpServer::Impl::end_poll_when_done() {
  if (stopping_ && open_sessions_ == 0) {
    poll_timer_.cancel();
  }
}

Result<HttpServer> HttpServer::listen(std::uint16_t port, const ServerLimits& limits,
                                      RequestHandler handler) {
  auto impl = std::make_unique<Impl>(limits, std::move(handler));
  if (const auto ec = impl->bind(port)) {
    return Error{ec.message()};
  }
  return HttpServer(std::move(impl));
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::HttpServer(HttpServer&&) noexcept = default;
HttpServer& HttpServer::operator=(HttpServer&&) noexcept = default;
HttpServer::~HttpServer() = default;

std::uint16_t HttpServer::port() const {
  return impl_->port();
}

void HttpServer::run() {
  impl_->run();
}

void HttpServer::stop() {
  impl_->stop();
}

}  // namespace tovira::hub
