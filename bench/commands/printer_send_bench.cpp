// Sends 1 MiB and 10 MiB jobs to a loopback sink with print_raw_lan, and the
// same bytes with a plain blocking socket copy, and prints MB/s for both.
// Each figure is the median over several runs, timed from the call until the
// sink has read the last byte.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/printer_commands.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Accepts connections one after another and counts the bytes of each.
class Sink {
 public:
  // Binds the zeroed address, whose port is 0, so the kernel picks a free loopback port; the
  // backlog of 16 lets a new connection queue while the previous one is still being read.
  Sink() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd_, 16) != 0) {
      std::perror("sink");
      std::exit(1);
    }
    socklen_t length = sizeof(address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    // The chosen port is only known after bind, so getsockname reads it back before the serving
    // thread starts and before any sender needs it.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // shutdown makes the accept blocked in serve fail, so serve returns and the join below can
  // finish.
  ~Sink() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

  // Waits for the next connection to end; returns the bytes it carried.
  std::size_t next_job() {
    // Results come out in the order connections ended, so each caller gets the count for the job
    // it sent last, provided every earlier result has been taken.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !finished_.empty(); });
    const std::size_t bytes = finished_.front();
    finished_.erase(finished_.begin());
    return bytes;
  }

 private:
  // Handles one connection at a time and reads until recv returns 0 or an error; the total is
  // published only after the sender has closed, so a timed send ends when the sink has seen every
  // byte.
  void serve() {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
      const int connection = ::accept(fd_, nullptr, nullptr);
      if (connection < 0)
        return;
      std::size_t total = 0;
      for (;;) {
        const ssize_t n = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (n <= 0)
          break;
        total += static_cast<std::size_t>(n);
      }
      ::close(connection);
      {
        std::lock_guard lock(mutex_);
        finished_.push_back(total);
      }
      done_.notify_one();
    }
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  // Guards finished_, which the serving thread fills and next_job drains.
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::size_t> finished_;
  std::thread thread_;
};

// Loops because send may write only part of the buffer; MSG_NOSIGNAL turns a vanished sink into an
// error here rather than a signal, and close is what tells the sink the job is over.
void plain_copy(std::uint16_t port, const std::vector<std::uint8_t>& data) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      std::perror("send");
      std::exit(1);
    }
    sent += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Each rate is in decimal megabytes: a 10 MiB job of 10,485,760 bytes that takes 0.05 s gives
// about 209.7 MB/s; a short count from the sink ends the program rather than reporting a false
// rate.
template <class Send>
double median_mb_per_s(Sink& sink, const std::vector<std::uint8_t>& data, int runs, Send send) {
  std::vector<double> rates;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    send();
    const std::size_t received = sink.next_job();
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    if (received != data.size()) {
      std::fprintf(stderr, "sink got %zu of %zu bytes\n", received, data.size());
      std::exit(1);
    }
    rates.push_back(static_cast<double>(data.size()) / 1e6 / elapsed.count());
  }
  std::sort(rates.begin(), rates.end());
  // With an odd run count this is the exact middle, for example index 20 of 41.
  return rates[rates.size() / 2];
}

}  // namespace

int main() {
  Sink sink;
  std::printf("%-8s %6s %18s %18s %8s\n", "job", "runs", "print_raw_lan MB/s", "plain copy MB/s",
              "ratio");
  // Both run counts are odd, so the median is one measured value and not an average of two.
  for (const auto& [mib, runs] : {std::pair{1, 41}, std::pair{10, 15}}) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(mib) * 1024 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<std::uint8_t>(i * 131);
    // One untimed job first, so the first timed one does not pay for page faults.
    plain_copy(sink.port(), data);
    // Takes the warm-up job's count so the next next_job returns the first timed job.
    sink.next_job();
    const double plain = median_mb_per_s(sink, data, runs, [&] { plain_copy(sink.port(), data); });
    const double printer = median_mb_per_s(sink, data, runs, [&] {
      const auto sent = tovira::commands::print_raw_lan("127.0.0.1", sink.port(), data);
      if (!sent) {
        std::fprintf(stderr, "%s\n", sent.error().c_str());
        std::exit(1);
      }
    });
    // A ratio above 1 means print_raw_lan moved the bytes faster than the plain copy.
    std::printf("%3d MiB  %6d %18.0f %18.0f %8.2f\n", mib, runs, printer, plain, printer / plain);
  }
  return 0;
}
