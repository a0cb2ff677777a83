#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovira::e2e {

// One page load as the loaded page reported it.
struct PageLoad {
  std::string path;
  std::string href;
  bool has_bridge = false;
};

// A test web site on 127.0.0.1:<port>. Every path serves the driver page: it
// reports its own load, then polls for scripts queued for its path, runs each
// and posts the script's result back. A test drives a window by queueing a
// script for the path that window shows.
//
// With a static directory, paths naming a file there serve that file and the
// rest serve its index.html, with a small reporter appended that posts the
// page's visible state (see wait_report).
class TestSite {
 public:
  explicit TestSite(std::uint16_t port, std::filesystem::path static_dir = {});
  ~TestSite();
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  bool listening() const { return listener_ >= 0; }
  std::uint16_t port() const { return port_; }

  // Queues `script` (the body of an async JS function that gets `call`,
  // `wait` and `sleep`) for the next page on `path`; returns what it returned.
  std::optional<nlohmann::ordered_json> run(
      const std::string& path, const std::string& script,
      std::chrono::seconds timeout = std::chrono::seconds(60));

  std::optional<nlohmann::ordered_json> wait_report(const std::string& path,
                                                    std::chrono::seconds timeout);
  // Waits until `count` loads of `path` were reported.
  bool wait_loads(const std::string& path, std::size_t count, std::chrono::seconds timeout);
  std::vector<PageLoad> loads(const std::string& path) const;

 private:
  struct Request {
    std::string method;
    std::string target;
    std::string body;
  };
  void accept_loop();
  void serve(int fd);
  std::string answer(const Request& request);
  std::string driver_page() const;
  std::string static_answer(const std::string& path) const;

  std::uint16_t port_;
  std::filesystem::path static_dir_;
  int listener_ = -1;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::deque<std::string>> scripts_;
  std::map<std::string, std::deque<nlohmann::ordered_json>> reports_;
  std::vector<PageLoad> loads_;
  std::size_t open_connections_ = 0;
  std::thread acceptor_;
};

}  // namespace tovira::e2e
