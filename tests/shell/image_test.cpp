/*
 * Checks read_image_bytes: regular files come back byte for byte, empty ones too; FIFOs,
 * directories and /dev/null are refused at once without blocking; missing files report the
 * system's reason; and files over kMaxImageBytes are refused on their size alone. Each test writes
 * into its own temporary directory.
 */
#include "shell/image.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/unique_fd.hpp"
#include "testing/files.hpp"
#include "testing/temp_dir.hpp"
#include "testing/watchdog.hpp"

namespace tovira::shell {
namespace {

using namespace std::chrono_literals;

class ReadImageBytesTest : public ::testing::Test {
 protected:
  // Every file lives under the fixture's temporary directory, so names cannot clash between tests.
  std::filesystem::path path(const char* name) const { return dir_.path() / name; }

  test_support::TempDir dir_{"tovira-image"};
};

TEST_F(ReadImageBytesTest, ReadsRegularFiles) {
  // The explicit length of 8 writes exactly the eight signature bytes.
  test_support::write_file(path("logo.png"), std::string("\x89PNG\r\n\x1a\n", 8));
  test_support::write_file(path("empty.png"), "");
  const auto bytes = read_image_bytes(path("logo.png"));
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(bytes.value(),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  const auto empty = read_image_bytes(path("empty.png"));
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty.value().empty());
}

TEST_F(ReadImageBytesTest, RefusesWhatIsNotARegularFileAtOnce) {
  const auto fifo = path("logo.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(path("folder"));
  // Should the read wait for a writer, one comes and goes, so the test fails
  // instead of hanging.
  test_support::Watchdog watchdog(
      10s, [&] { UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)); });
  const std::string paths[] = {fifo.string(), path("folder").string(), "/dev/null"};
  for (const auto& refused : paths) {
    const auto bytes = read_image_bytes(refused);
    ASSERT_FALSE(bytes.ok()) << refused;
    EXPECT_EQ(bytes.error(), "cannot read image file " + refused + ": not a regular file");
  }
  // Disarming before the check keeps the watchdog from firing later; rescued() staying false shows
  // no read ever waited on the FIFO.
  watchdog.disarm();
  EXPECT_FALSE(watchdog.rescued());
}

TEST_F(ReadImageBytesTest, RefusesMissingAndTooLargeFilesWithTheReason) {
  const auto missing = path("missing.png").string();
  EXPECT_EQ(read_image_bytes(missing).error(),
            "cannot read image file " + missing + ": No such file or directory");
  // Sparse: refused by its size, before a byte of it is read.
  const auto large = path("large.png");
  test_support::write_file(large, "");
  // Resizing makes a sparse file one byte over the limit without writing its bytes; the message
  // shows the limit as 67108864.
  std::filesystem::resize_file(large, kMaxImageBytes + 1);
  EXPECT_EQ(read_image_bytes(large.string()).error(),
            "image file too large: " + large.string() + " is over 67108864 bytes");
}

}  // namespace
}  // namespace tovira::shell
