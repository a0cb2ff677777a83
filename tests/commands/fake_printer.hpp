#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tovira::commands::testing {

using Bytes = std::vector<std::uint8_t>;

enum class LoopbackFamily { kIPv4, kIPv6 };

// How a fake printer behaves on a connection. kTalksBack sends a status
// report as soon as it connects and then takes the job slowly through a small
// receive buffer, as a busy printer that reports its state does.
enum class PrinterManner { kQuiet, kTalksBack };

// A raw-port printer on loopback: accepts connections one at a time and
// records every byte each one sends until it closes.
class FakePrinter {
 public:
  // Port 0 picks a free one. Check listening() when a fixed port was asked for.
  explicit FakePrinter(LoopbackFamily family = LoopbackFamily::kIPv4, std::uint16_t port = 0,
                       PrinterManner manner = PrinterManner::kQuiet);
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;
  ~FakePrinter();

  bool listening() const { return listen_fd_ >= 0; }
  std::uint16_t port() const { return port_; }

  // The bytes of the first `count` connections, once they have all closed;
  // nothing if they do not arrive within a generous while.
  std::optional<std::vector<Bytes>> jobs(std::size_t count);

 private:
  void serve();

  PrinterManner manner_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Bytes> jobs_;
  std::thread thread_;
};

// A loopback port where connects are refused: bound, never listening.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A loopback listener that never accepts. kFullQueue: its one-place accept
// queue is already taken, so further connects hang. kNeverReads: connects
// succeed but nothing is read, with a small receive buffer so sends stall.
class SilentListener {
 public:
  enum class Mode { kFullQueue, kNeverReads };
  explicit SilentListener(Mode mode);
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  int filler_fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace tovira::commands::testing
