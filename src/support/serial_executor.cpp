#include "support/serial_executor.hpp"

#include <utility>

namespace tovira {

SerialExecutor::SerialExecutor() : thread_([this] { loop(); }) {}

SerialExecutor::~SerialExecutor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialExecutor::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    outstanding_.fetch_add(1);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SerialExecutor::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty())
      return;  // stopping, and everything posted has run
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // release what the job captured before it counts as done
    outstanding_.fetch_sub(1);
    lock.lock();
  }
}

}  // namespace tovira
