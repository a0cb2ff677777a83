#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "commands/printer_address.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace tovira::commands {

// A blocking TCP connection to a printer, closed when the object goes away.
// Error texts are the system's description only; callers add their prefix.
class PrinterSocket {
 public:
  // Connects with a time-out ("connection timed out" when it runs out). The
  // connection that comes back is in blocking mode.
  static Result<PrinterSocket> connect(const SocketAddress& address,
                                       std::chrono::milliseconds timeout);

  PrinterSocket(PrinterSocket&&) noexcept = default;
  PrinterSocket& operator=(PrinterSocket&&) = delete;

  // The longest a single send may block without progress.
  Status set_send_timeout(std::chrono::milliseconds timeout);

  // Sends every byte, repeating partial sends and sends interrupted by a
  // signal. A send that makes no progress within the send time-out, or that is
  // still under way at `deadline`, fails with "send timed out"; bytes already
  // sent stay sent.
  Status send_all(std::span<const std::uint8_t> bytes,
                  std::chrono::steady_clock::time_point deadline);

  // Waits until the printer has acknowledged every byte sent, reading and
  // dropping whatever it sends meanwhile. Closing a socket with unread input
  // resets the connection, and a reset discards the sent bytes the printer has
  // not taken yet: without this wait, a printer that reports its status could
  // lose the end of a job that was answered as printed. Fails with "send timed
  // out" when the printer takes nothing for `timeout`, or has not taken
  // everything by `deadline`.
  Status finish_sending(std::chrono::milliseconds timeout,
                        std::chrono::steady_clock::time_point deadline);

  // Ends the connection with a reset instead of the orderly close: the system
  // drops whatever it still holds for the printer instead of delivering it
  // later. For jobs answered as failed.
  void abort_connection();

 private:
  explicit PrinterSocket(int fd) : fd_(fd) {}

  UniqueFd fd_;
  std::chrono::milliseconds send_timeout_{0};
};

}  // namespace tovira::commands
