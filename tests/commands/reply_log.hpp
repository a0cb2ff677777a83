#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calls/command_registry.hpp"

namespace tovira::commands::testing {

// Collects answers in the order they arrive: "= <json>" or "! <error text>",
// each tagged with the call it answers.
class ReplyLog {
 public:
  struct Entry {
    std::string tag;
    std::string answer;
    std::thread::id thread;
  };

  calls::Reply reply(std::string tag) {
    return [this, tag = std::move(tag)](Answer answer) {
      {
        std::lock_guard lock(mutex_);
        entries_.push_back({tag, answer ? "= " + answer.value().text : "! " + answer.error(),
                            std::this_thread::get_id()});
      }
      arrived_.notify_all();
    };
  }

  // The first `count` answers, or fewer if they do not come within a
  // generous while.
  std::vector<Entry> wait(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return entries_.size() >= count; });
    return entries_;
  }

  std::vector<Entry> now() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Entry> entries_;
};

}  // namespace tovira::commands::testing
