#include "commands/printer_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "commands/fake_printer.hpp"

namespace tovira::commands {
namespace {

using testing::Bytes;
using testing::FakePrinter;
using testing::LoopbackFamily;
using testing::RefusingPort;
using testing::SilentListener;

std::string port_text(std::uint16_t port) {
  return std::to_string(port);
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

TEST(PrintRawLan, SendTimesOutWhenThePrinterStopsReading) {
  SilentListener stalled(SilentListener::Mode::kNeverReads);
  // Far more than the kernel buffers of both ends can hold.
  const Bytes job(64 * 1024 * 1024, 0x55);
  EXPECT_EQ(print_raw_lan("127.0.0.1", stalled.port(), job).error(),
            "Failed to write bytes to printer: send timed out");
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
