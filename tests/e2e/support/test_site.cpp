/*
 * Serves HTTP/1.1 on a loopback port so a test can drive the pages the program shows and collect
 * what they report. Each connection gets one detached thread that reads a single request and
 * answers it through answer(). POST /loaded and /report record page loads and results, GET /next
 * hands out queued scripts, and any other GET returns the driver page or a file from static_dir_.
 * State is keyed by the page path from ?path= and guarded by mutex_. changed_ wakes run,
 * wait_report and wait_loads whenever something is recorded.
 */
#include "e2e/support/test_site.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tovira::e2e {
namespace {

// The page every driven window shows. `call` never throws: it reports the
// resolved value, or the rejection reason together with its JS type, or that
// the page has no bridge at all.
constexpr const char* kDriverPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>driven page</title></head><body>
<script>
"use strict";
const me = location.pathname;
const post = (what, body) =>
  fetch(`/${what}?path=${encodeURIComponent(me)}`, { method: "POST", body: JSON.stringify(body) });
async function call(command, args) {
  const ipc = window.__TOVIRA_IPC__;
  if (!ipc) return { ok: false, error: null, kind: "no-bridge" };
  try {
    const value = await ipc.invoke(command, args);
    return { ok: true, value: value === undefined ? "<undefined>" : value };
  } catch (reason) {
    return { ok: false, error: typeof reason === "string" ? reason : String(reason), kind: typeof reason };
  }
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const AsyncFunction = (async () => {}).constructor;
post("loaded", { href: location.href, bridge: typeof window.__TOVIRA_IPC__ === "object" });
(async () => {
  for (;;) {
    let next;
    try {
      next = await fetch(`/next?path=${encodeURIComponent(me)}`, { cache: "no-store" });
    } catch {
      await sleep(100);
      continue;
    }
    if (next.status !== 200) {
      await sleep(50);
      continue;
    }
    const source = await next.text();
    let result;
    try {
      result = await new AsyncFunction("call", "sleep", source)(call, sleep);
    } catch (error) {
      result = { script_error: String(error) };
    }
    await post("report", result === undefined ? null : result);
  }
})();
</script></body></html>)html";

// Appended to the stand-in page: once the page shows the hub state it got from
// the shell, report what it shows.
constexpr const char* kStandInReporter = R"html(<script>
(async () => {
  const text = (id) => document.getElementById(id).textContent;
  const shown = () => /running|stopped/i.test(text("hub-state")) && text("native-state") !== "\u2014";
  for (let i = 0; i < 300 && !shown(); i++)
    await new Promise((resolve) => setTimeout(resolve, 100));
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  await fetch(`/report?path=${encodeURIComponent(location.pathname)}`, {
    method: "POST",
    body: JSON.stringify({ hub_state: text("hub-state"), hub_url: text("hub-url"), log: text("log"),
                           native_state: text("native-state") }),
  });
})();
</script>
)html";

// Decodes %XX escapes only: a '%' without two hex digits after it stays as is, and '+' is not
// turned into a space. Example: "%2Fkds%2Fa" becomes "/kds/a", while "%zz" stays "%zz".
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto hex = [&](std::size_t at) {
      return std::isxdigit(static_cast<unsigned char>(text[at])) != 0;
    };
    // i + 2 < size keeps both digit reads inside text; i then skips the two digits already
    // consumed.
    if (text[i] == '%' && i + 2 < text.size() && hex(i + 1) && hex(i + 2)) {
      out +=
          static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Everything after ?path= is taken as the value, so "/next?path=%2Fkds" gives "/kds"; a target
// without it gives the empty path, which still works as a key.
std::string query_path(const std::string& target) {
  const auto at = target.find("?path=");
  if (at == std::string::npos)
    return {};
  return percent_decode(std::string_view(target).substr(at + 6));
}

// Every response closes the connection, matching the one-request-per-thread handling; any status
// other than 200 and 204 is labelled Not Found.
std::string response(int status, std::string_view type, std::string_view body) {
  std::ostringstream out;
  out << "HTTP/1.1 " << status
      << (status == 200   ? " OK"
          : status == 204 ? " No Content"
                          : " Not Found")
      << "\r\nContent-Type: " << type << "\r\nContent-Length: " << body.size()
      << "\r\nCache-Control: no-store\r\nConnection: close"
      // A sandboxed frame's origin is opaque: without this its driver could
      // not read the scripts of its own site.
      << "\r\nAccess-Control-Allow-Origin: *\r\n\r\n"
      << body;
  return out.str();
}

std::string content_type(const std::filesystem::path& file) {
  const auto ext = file.extension().string();
  if (ext == ".html")
    return "text/html; charset=utf-8";
  if (ext == ".css")
    return "text/css; charset=utf-8";
  if (ext == ".js")
    return "text/javascript; charset=utf-8";
  return "application/octet-stream";
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// SO_REUSEADDR lets the port be bound again right after an earlier site on it closed. If bind or
// listen fails, no acceptor thread starts and nothing answers, so the wait calls just time out.
TestSite::TestSite(std::uint16_t port, std::filesystem::path static_dir)
    : port_(port), static_dir_(std::move(static_dir)) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0) {
    ::close(fd);
    return;
  }
  listener_ = fd;
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The acceptor is joined first so that no new connection threads start. The destructor then waits
// until every thread still serving, each of which uses this, has finished. The listener is closed
// last, once nothing polls it.
TestSite::~TestSite() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (acceptor_.joinable())
    acceptor_.join();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return open_connections_ == 0; });
  if (listener_ >= 0)
    ::close(listener_);
}

// poll waits at most 100 ms, so stopping_ is noticed within about that time even when no client
// connects.
void TestSite::accept_loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_)
        return;
    }
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 100) <= 0)
      continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    // A connection the engine opens ahead of time may never carry a request;
    // its own thread and a receive time-out keep it from holding up others.
    // Pages poll many times a second, so finished threads must not pile up:
    // they are detached and counted, and the destructor waits for the count.
    {
      std::lock_guard lock(mutex_);
      ++open_connections_;
    }
    std::thread([this, fd] {
      serve(fd);
      std::lock_guard lock(mutex_);
      --open_connections_;
      changed_.notify_all();
    }).detach();
  }
}

// Reads until the blank line that ends the headers. It takes method and target from the first
// line, and from Content-Length, matched regardless of case, how much body to expect. Bytes read
// past the headers start the body. A peer that closes, or stays silent for the two-second receive
// time-out before the headers end, gets no answer.
void TestSite::serve(int fd) {
  timeval two_seconds{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &two_seconds, sizeof two_seconds);
  std::string data;
  char buffer[8192];
  std::size_t header_end = std::string::npos;
  while (header_end == std::string::npos) {
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      ::close(fd);
      return;
    }
    data.append(buffer, static_cast<std::size_t>(got));
    header_end = data.find("\r\n\r\n");
  }
  Request request;
  std::istringstream line(data.substr(0, data.find("\r\n")));
  line >> request.method >> request.target;
  std::size_t length = 0;
  std::istringstream headers(data.substr(0, header_end));
  for (std::string header; std::getline(headers, header);) {
    if (header.size() > 15 && strncasecmp(header.c_str(), "content-length:", 15) == 0) {
      length = std::strtoul(header.c_str() + 15, nullptr, 10);
    }
  }
  // If the peer stops sending before length bytes arrive, the shorter body is still answered.
  request.body = data.substr(header_end + 4);
  while (request.body.size() < length) {
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
      break;
    request.body.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string out = answer(request);
  std::size_t sent = 0;
  while (sent < out.size()) {
    // MSG_NOSIGNAL keeps a peer that already left from raising SIGPIPE in the test process; the
    // rest of the answer is then dropped.
    const auto put = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (put <= 0)
      break;
    sent += static_cast<std::size_t>(put);
  }
  ::close(fd);
}

// Bodies are parsed with exceptions turned off, so malformed JSON does not throw from the parse
// itself.
std::string TestSite::answer(const Request& request) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (request.method == "POST" && (path == "/loaded" || path == "/report")) {
    auto body = nlohmann::ordered_json::parse(request.body, nullptr, false);
    std::lock_guard lock(mutex_);
    // Every load is kept, so wait_loads can count reloads of one path; reports queue per path,
    // oldest first.
    if (path == "/loaded") {
      loads_.push_back(
          {query_path(request.target), body.value("href", ""), body.value("bridge", false)});
    } else {
      reports_[query_path(request.target)].push_back(std::move(body));
    }
    changed_.notify_all();
    return response(204, "text/plain", "");
  }
  // Each queued script is handed out once, oldest first. With none queued, the 204 makes the page
  // sleep 50 ms and ask again.
  if (request.method == "GET" && path == "/next") {
    std::lock_guard lock(mutex_);
    auto& queue = scripts_[query_path(request.target)];
    if (queue.empty())
      return response(204, "text/plain", "");
    std::string script = std::move(queue.front());
    queue.pop_front();
    return response(200, "text/javascript; charset=utf-8", script);
  }
  if (request.method != "GET")
    return response(404, "text/plain", "");
  // With a static folder, every other GET is served from it; without one, every path gets the
  // driver page, so any path a window opens can be driven.
  if (!static_dir_.empty())
    return static_answer(path);
  return response(200, "text/html; charset=utf-8", kDriverPage);
}

// relative_path strips the leading slash so the join stays under static_dir_, and a path
// containing ".." is never looked up. Anything that is not a regular file there, such as "/" or an
// app route, gets index.html. kStandInReporter is inserted before its last </body>, or appended
// when there is none.
std::string TestSite::static_answer(const std::string& path) const {
  const auto file = static_dir_ / std::filesystem::path(path).relative_path();
  if (path.find("..") == std::string::npos && std::filesystem::is_regular_file(file)) {
    return response(200, content_type(file), read_file(file));
  }
  std::string page = read_file(static_dir_ / "index.html");
  const auto end = page.rfind("</body>");
  page.insert(end == std::string::npos ? page.size() : end, kStandInReporter);
  return response(200, "text/html; charset=utf-8", page);
}

// Queues the script for the page at path and returns the next report from that page, oldest first;
// nothing comes back when no report arrives within timeout.
std::optional<nlohmann::ordered_json> TestSite::run(const std::string& path,
                                                    const std::string& script,
                                                    std::chrono::seconds timeout) {
  {
    std::lock_guard lock(mutex_);
    scripts_[path].push_back(script);
  }
  return wait_report(path, timeout);
}

std::optional<nlohmann::ordered_json> TestSite::wait_report(const std::string& path,
                                                            std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  // operator[] creates the path's queue on first use, so waiting on a path never seen is valid and
  // just times out.
  if (!changed_.wait_for(lock, timeout, [&] { return !reports_[path].empty(); }))
    return std::nullopt;
  auto report = std::move(reports_[path].front());
  reports_[path].pop_front();
  return report;
}

// Counts every load of path since the site opened, so a count of 2 waits for the first reload
// after the initial load.
bool TestSite::wait_loads(const std::string& path, std::size_t count,
                          std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const auto& load : loads_)
      seen += load.path == path ? 1 : 0;
    return seen >= count;
  });
}

std::vector<PageLoad> TestSite::loads(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<PageLoad> out;
  for (const auto& load : loads_) {
    if (load.path == path)
      out.push_back(load);
  }
  return out;
}

}  // namespace tovira::e2e
