#include "commands/printer_commands.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "commands/fake_printer.hpp"
#include "commands/printer_address.hpp"
#include "commands/printer_socket.hpp"

namespace tovira::commands {
namespace {

using testing::Bytes;
using testing::FakePrinter;
using testing::LoopbackFamily;
using testing::RefusingPort;
using testing::SilentListener;
using testing::SlowPrinter;

std::string port_text(std::uint16_t port) {
  return std::to_string(port);
}

// The printer saw its connection reset, and got no byte after the job failed.
void expect_reset_with_nothing_more(const std::optional<SlowPrinter::Ending>& ending,
                                    std::size_t job_size) {
  ASSERT_TRUE(ending) << "the printer never saw the connection end";
  EXPECT_EQ(ending->error, ECONNRESET) << "ended with errno " << ending->error;
  EXPECT_EQ(ending->received, ending->held_at_end) << "bytes arrived after the job had failed";
  EXPECT_LT(ending->received, job_size);
}

TEST(PrintRawLan, SendsTheBytesUnchangedAndNothingElse) {
  FakePrinter printer;
  const Bytes receipt = {0x1B, 0x40, 'H', 'i', 0x00, 0x0A, 0xFF, 0x1D, 0x56, 0x00};
  const auto sent = print_raw_lan("127.0.0.1", printer.port(), receipt);
  ASSERT_TRUE(sent.ok()) << sent.error();
  const auto jobs = printer.jobs(1);
  ASSERT_TRUE(jobs);
  EXPECT_EQ(jobs->at(0), receipt);
}

TEST(PrintRawLan, EmptyDataConnectsAndSendsNothing) {
  FakePrinter printer;
  ASSERT_TRUE(print_raw_lan("127.0.0.1", printer.port(), {}).ok());
  const auto jobs = printer.jobs(1);
  ASSERT_TRUE(jobs);
  EXPECT_TRUE(jobs->at(0).empty());
}

TEST(PrintRawLan, LargeJobArrivesWhole) {
  FakePrinter printer;
  Bytes job(3 * 1024 * 1024 + 17);
  for (std::size_t i = 0; i < job.size(); ++i)
    job[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
  ASSERT_TRUE(print_raw_lan("127.0.0.1", printer.port(), job).ok());
  const auto jobs = printer.jobs(1);
  ASSERT_TRUE(jobs);
  EXPECT_TRUE(jobs->at(0) == job) << "received " << jobs->at(0).size() << " bytes";
}

// Closing with the printer's status report unread would reset the connection
// and drop the part of the job still in flight, after answering success.
TEST(PrintRawLan, JobArrivesWholeWhenThePrinterTalksBack) {
  FakePrinter printer(LoopbackFamily::kIPv4, 0, testing::PrinterManner::kTalksBack);
  Bytes job(200 * 1024);
  for (std::size_t i = 0; i < job.size(); ++i)
    job[i] = static_cast<std::uint8_t>(i % 251);
  const auto sent = print_raw_lan("127.0.0.1", printer.port(), job);
  ASSERT_TRUE(sent.ok()) << sent.error();
  const auto jobs = printer.jobs(1);
  ASSERT_TRUE(jobs);
  EXPECT_TRUE(jobs->at(0) == job) << "received " << jobs->at(0).size() << " of " << job.size();
}

TEST(PrintRawLan, PrinterIpIsTrimmedOfUnicodeWhiteSpace) {
  FakePrinter printer;
  const char* ips[] = {"  127.0.0.1\n", "\t127.0.0.1\r\n", "\u3000127.0.0.1\u00A0\u2003"};
  for (const char* ip : ips) {
    const auto sent = print_raw_lan(ip, printer.port(), Bytes{'x'});
    EXPECT_TRUE(sent.ok()) << ip << ": " << sent.error();
  }
  const auto jobs = printer.jobs(3);
  ASSERT_TRUE(jobs);
  for (const auto& job : *jobs)
    EXPECT_EQ(job, Bytes{'x'});
}

TEST(PrintRawLan, IPv6LoopbackInBrackets) {
  FakePrinter printer(LoopbackFamily::kIPv6);
  if (!printer.listening())
    GTEST_SKIP() << "no IPv6 loopback here";
  ASSERT_TRUE(print_raw_lan(" [::1] ", printer.port(), Bytes{1, 2, 3}).ok());
  const auto jobs = printer.jobs(1);
  ASSERT_TRUE(jobs);
  EXPECT_EQ(jobs->at(0), (Bytes{1, 2, 3}));

  const auto unbracketed = print_raw_lan("::1", printer.port(), Bytes{1});
  EXPECT_EQ(unbracketed.error(), "Invalid printer address ::1:" + port_text(printer.port()) +
                                     ": invalid socket address syntax");
}

TEST(PrintRawLan, NoPortMeansRawPrintingPort9100) {
  FakePrinter printer(LoopbackFamily::kIPv4, 9100);
  if (!printer.listening())
    GTEST_SKIP() << "port 9100 is taken on this machine";
  ASSERT_TRUE(print_raw_lan("127.0.0.1", std::nullopt, Bytes{'d'}).ok());
  const auto jobs = printer.jobs(1);
  ASSERT_TRUE(jobs);
  EXPECT_EQ(jobs->at(0), Bytes{'d'});
}

// Addresses here are only parsed: a failed parse never connects anywhere.
TEST(PrinterCommands, UnparsableAddressesAreRejectedBeforeConnecting) {
  struct Case {
    const char* ip;
    std::optional<std::uint16_t> port;
    const char* address_text;
  };
  const Case cases[] = {
      {"192.168.1.50:9100", std::nullopt, "192.168.1.50:9100:9100"},
      {"printer.local", std::nullopt, "printer.local:9100"},
      {"localhost", 9101, "localhost:9101"},
      {"fe80::1", std::nullopt, "fe80::1:9100"},
      {"", std::nullopt, ":9100"},
      {"   ", 1, ":1"},
      {"192.168.1", std::nullopt, "192.168.1:9100"},
      {"192.168.1.256", std::nullopt, "192.168.1.256:9100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ip);
    EXPECT_EQ(print_raw_lan(c.ip, c.port, Bytes{1}).error(),
              std::string("Invalid printer address ") + c.address_text +
                  ": invalid socket address syntax");
    EXPECT_EQ(kick_cash_drawer_lan(c.ip, c.port, std::nullopt).error(),
              std::string("Invalid printer address ") + c.address_text +
                  ": invalid socket address syntax");
    EXPECT_EQ(check_printer_online(c.ip, c.port).error(),
              "Invalid IP: invalid socket address syntax");
  }
}

TEST(PrinterCommands, RefusedConnection) {
  RefusingPort closed;
  const std::string address = "127.0.0.1:" + port_text(closed.port());
  EXPECT_EQ(print_raw_lan("127.0.0.1", closed.port(), Bytes{1}).error(),
            "Could not connect to printer at " + address + ": Connection refused");
  EXPECT_EQ(kick_cash_drawer_lan("127.0.0.1", closed.port(), 5).error(),
            "Could not connect to printer at " + address + ": Connection refused");
  const auto online = check_printer_online("127.0.0.1", closed.port());
  ASSERT_TRUE(online.ok());
  EXPECT_FALSE(online.value());
}

TEST(PrinterCommands, ConnectTimesOutWhenNobodyAnswers) {
  SilentListener busy(SilentListener::Mode::kFullQueue);
  EXPECT_EQ(print_raw_lan("127.0.0.1", busy.port(), Bytes{1}).error(),
            "Could not connect to printer at 127.0.0.1:" + port_text(busy.port()) +
                ": connection timed out");
  const auto online = check_printer_online("127.0.0.1", busy.port());
  ASSERT_TRUE(online.ok());
  EXPECT_FALSE(online.value());
}

// A job answered as failed must not print afterwards, or a retry would print
// it twice: the connection is reset, and the printer gets nothing more than
// it already had when the answer came.
TEST(PrintRawLan, PrinterThatStopsReadingFailsTheJobAndGetsNothingMore) {
  SlowPrinter printer(SlowPrinter::Pace::kStopsReading);
  // Far more than the kernel buffers of both ends can hold.
  const Bytes job(64 * 1024 * 1024, 0x55);
  const auto sent = print_raw_lan("127.0.0.1", printer.port(), job);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), "Failed to write bytes to printer: send timed out");
  expect_reset_with_nothing_more(printer.finish(), job.size());
}

TEST(PrintJobTimeLimit, FiveSecondsPlusOnePerWhole64KiBUpTo120) {
  constexpr std::size_t kKiB = 1024;
  const std::pair<std::size_t, int> cases[] = {
      {0, 5},
      {64 * kKiB - 1, 5},
      {64 * kKiB, 6},
      {10 * 64 * kKiB + 1, 15},
      {115 * 64 * kKiB, 120},
      {116 * 64 * kKiB, 120},
      {std::size_t{1} << 40, 120},
  };
  for (const auto& [bytes, seconds] : cases) {
    EXPECT_EQ(print_job_time_limit(bytes), std::chrono::seconds(seconds)) << bytes;
  }
}

// Every byte taken restarts the send time-out, so a printer that takes a
// byte now and then would hold the command thread for ever without a limit on
// the whole job.
TEST(PrintRawLan, JobStillGoingAtItsTimeLimitFailsAndIsReset) {
  SlowPrinter printer(SlowPrinter::Pace::kOneByteAtATime);
  const Bytes job(48 * 1024, 0x55);
  const auto limit = print_job_time_limit(job.size());
  const auto started = std::chrono::steady_clock::now();
  const auto sent = print_raw_lan("127.0.0.1", printer.port(), job);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), "Failed to write bytes to printer: send timed out");
  // Only a bound against hanging: the limit plus a wide margin.
  EXPECT_LT(took, limit + std::chrono::seconds(10));
  const auto ending = printer.finish();
  ASSERT_TRUE(ending);
  EXPECT_GT(ending->received, 0u) << "the printer took nothing, so the job made no progress";
  expect_reset_with_nothing_more(ending, job.size());
}

// Both stretches of a job stop at the deadline while the printer is still
// taking bytes: sending what the system cannot hold yet, and waiting for the
// printer to take the rest.
TEST(PrinterSocket, GivesUpAtTheDeadlineThoughThePrinterIsStillTaking) {
  struct Case {
    const char* stretch;
    SlowPrinter::Pace pace;
    std::size_t bytes;
  };
  // A job small enough to go straight into the system's send buffer, or so
  // large that only part of it does.
  const Case cases[] = {
      {"sending", SlowPrinter::Pace::kOneKiBAtATime, 64 * 1024 * 1024},
      {"waiting for the printer", SlowPrinter::Pace::kOneByteAtATime, 16 * 1024},
  };
  constexpr auto kTimeout = std::chrono::seconds(5);
  constexpr auto kLimit = std::chrono::seconds(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stretch);
    SlowPrinter printer(c.pace);
    const auto address = parse_socket_address("127.0.0.1:" + port_text(printer.port()));
    ASSERT_TRUE(address.ok());
    auto socket = PrinterSocket::connect(address.value(), std::chrono::seconds(3));
    ASSERT_TRUE(socket.ok()) << socket.error();
    ASSERT_TRUE(socket.value().set_send_timeout(kTimeout).ok());
    const Bytes job(c.bytes, 0x55);
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + kLimit;
    auto sent = socket.value().send_all(job, deadline);
    if (sent.ok())
      sent = socket.value().finish_sending(kTimeout, deadline);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "send timed out");
    // Only a bound against hanging: well under the 5 s send time-out twice.
    EXPECT_LT(took, 2 * kTimeout);
    socket.value().abort_connection();
    const auto ending = printer.finish();
    ASSERT_TRUE(ending);
    EXPECT_GT(ending->received, 0u) << "the printer took nothing, so the job made no progress";
  }
}

TEST(CheckPrinterOnline, TrueForAnyListenerAndSendsNothing) {
  FakePrinter printer;
  const auto online = check_printer_online("\n127.0.0.1 ", printer.port());
  ASSERT_TRUE(online.ok());
  EXPECT_TRUE(online.value());
  const auto jobs = printer.jobs(1);
  ASSERT_TRUE(jobs);
  EXPECT_TRUE(jobs->at(0).empty());
}

TEST(KickCashDrawerLan, SendsThePulseForTheGivenPin) {
  struct Case {
    std::optional<std::uint8_t> pin;
    std::uint8_t connector;
  };
  const Case cases[] = {{std::nullopt, 0x00}, {2, 0x00},  {5, 0x01},  {0, 0x00}, {1, 0x00},
                        {48, 0x00},           {49, 0x00}, {255, 0x00}};
  // A printer on 9101 shows the given port is used; any free port will do
  // when 9101 is taken here.
  auto printer = std::make_unique<FakePrinter>(LoopbackFamily::kIPv4, 9101);
  if (!printer->listening())
    printer = std::make_unique<FakePrinter>();
  for (const auto& c : cases) {
    ASSERT_TRUE(kick_cash_drawer_lan("127.0.0.1", printer->port(), c.pin).ok());
  }
  const auto jobs = printer->jobs(std::size(cases));
  ASSERT_TRUE(jobs);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(jobs->at(i), (Bytes{0x1B, 0x70, cases[i].connector, 0x19, 0xFA}));
  }
}

}  // namespace
}  // namespace tovira::commands
