#pragma once

#include <condition_variable>
#include <cstddef>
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
// queue is already taken, so further connects hang.
class SilentListener {
 public:
  enum class Mode { kFullQueue };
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

// A printer that takes one connection and reads it slowly through a tiny
// receive buffer: kStopsReading reads nothing, kOneByteAtATime reads a byte
// and pauses, over and over, kOneKiBAtATime the same with up to 1 KiB. One
// still at it after a generous while gives up and resets the connection, so a
// sender that never stops cannot hang a test.
class SlowPrinter {
 public:
  enum class Pace { kStopsReading, kOneByteAtATime, kOneKiBAtATime };
  // How the connection ended, as the printer saw it.
  struct Ending {
    std::size_t received = 0;  // all the bytes read from the connection
    // The bytes read or waiting to be read when the connection ended, or when
    // a generous while passed without it ending.
    std::size_t held_at_end = 0;
    int error = 0;  // errno of the read that ended it; 0 for an orderly end
  };

  explicit SlowPrinter(Pace pace);
  SlowPrinter(const SlowPrinter&) = delete;
  SlowPrinter& operator=(const SlowPrinter&) = delete;
  ~SlowPrinter();

  std::uint16_t port() const { return port_; }

  // Call once the sender has answered: stops the slow reading, waits for the
  // connection to end, then reads what is left at full speed. Nothing when
  // no connection came or the printer had already given up.
  std::optional<Ending> finish();

 private:
  enum class SlowRead { kFinishCalled, kConnectionEnded, kGaveUp };
  void serve();
  // Reads at the printer's pace until finish() is called, the connection
  // ends or the printer gives up.
  SlowRead read_slowly(int connection, std::size_t& received);

  Pace pace_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::optional<Ending> ending_;
  std::thread thread_;
};

}  // namespace tovira::commands::testing
