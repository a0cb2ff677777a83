// The image group's reads and decodes, with a decoder that holds every decode
// until the test lets it go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "calls/command_registry.hpp"
#include "shell/event_hub.hpp"
#include "shell/image.hpp"
#include "shell/native_objects.hpp"
#include "shell/native_objects_double.hpp"
#include "shell/resource_table.hpp"
#include "shell/window_host_double.hpp"
#include "testing/files.hpp"
#include "testing/temp_dir.hpp"
#include "testing/watchdog.hpp"

namespace tovira::shell {
namespace {

using namespace std::chrono_literals;

class HeldDecoder : public ImageDecoder {
 public:
  Result<std::shared_ptr<Image>> decode(std::span<const std::uint8_t>) const override {
    const int now = ++decoding_;
    int seen = peak_.load();
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
    }
    release_.wait();
    --decoding_;
    return Error{"cannot decode image: held"};
  }

  // Whether `count` decodes run at once within a generous bound.
  bool reach_decoding(int count) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (decoding_.load() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return decoding_.load() == count;
  }
  void release() { release_.count_down(); }
  int decoding() const { return decoding_.load(); }
  int peak() const { return peak_.load(); }

 private:
  mutable std::latch release_{1};
  mutable std::atomic<int> decoding_{0};
  mutable std::atomic<int> peak_{0};
};

class ImageCommandsTest : public ::testing::Test {
 protected:
  ImageCommandsTest() { register_image_commands(registry_, native_); }

  // Calls `command` of the image group from the main window's page; its
  // reply is counted, not kept.
  void call(const char* command, const nlohmann::json& args) {
    const auto* row = registry_.find(calls::group_command_name("image", command));
    ASSERT_NE(row, nullptr) << command;
    row->run(calls::Call{args, "main", [this](Answer) { ++replies_; },
                         std::chrono::steady_clock::now(), "d0"});
  }

  test_support::TempDir dir_{"tovira-image-commands"};
  std::atomic<int> replies_{0};
  testing::WindowHostDouble windows_;
  EventHub events_;
  PageResources resources_;
  HeldDecoder images_;
  testing::MenuHostDouble menus_;
  testing::TrayHostDouble trays_;
  const NativeObjects native_{resources_, images_, menus_, trays_, windows_, events_, "Tovira KDS"};
  calls::CommandRegistry registry_;
};

TEST_F(ImageCommandsTest, AtMostTwoDecodesRunAtOnceAndTheRestWaitWithoutAThread) {
  const auto file = dir_.path() / "logo.png";
  test_support::write_file(file, "\x89PNG");
  // Should a call wait inside the decoder, the decodes are let go, so the
  // test fails instead of hanging.
  test_support::Watchdog watchdog(10s, [this] { images_.release(); });
  std::thread first([this] { call("from_bytes", {{"bytes", {1, 2, 3}}}); });
  std::thread second([this, &file] { call("from_path", {{"path", file.string()}}); });
  ASSERT_TRUE(images_.reach_decoding(2));

  // Both slots are taken: these calls return at once, nothing decoded yet.
  call("from_bytes", {{"bytes", {1, 2, 3}}});
  call("from_path", {{"path", file.string()}});
  call("from_bytes", {{"bytes", {4, 5, 6}}});
  EXPECT_EQ(images_.decoding(), 2);
  EXPECT_EQ(replies_.load(), 0);

  images_.release();
  first.join();
  second.join();
  watchdog.disarm();
  EXPECT_FALSE(watchdog.rescued());
  EXPECT_EQ(replies_.load(), 5);
  EXPECT_EQ(images_.peak(), 2);
}

}  // namespace
}  // namespace tovira::shell
