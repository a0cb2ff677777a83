/*
 * Assembles the build-time context from the config, package and permission builders plus the
 * default icon. It can run any builder on a dedicated pthread with a fixed stack size, waits for
 * that thread and turns throws and failures into a ContextError.
 */
#include "config/generated_context.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace tovira::config {

namespace {

// Shared by the caller and the thread; the caller reads it only after pthread_join returns.
struct ThreadJob {
  const ContextBuilder* build;
  // Stays empty when the builder throws, in which case failure holds the message.
  std::optional<Result<GeneratedContext>> result;
  std::string failure;
};

void* context_thread_main(void* arg) {
  auto& job = *static_cast<ThreadJob*>(arg);
  // Exceptions must not leave a thread entry point.
  try {
    job.result.emplace((*job.build)());
  } catch (const std::exception& error) {
    job.failure = error.what();
  } catch (...) {
    job.failure = "unknown failure";
  }
  return nullptr;
}

// Destroys the attribute object on every return that follows a successful pthread_attr_init.
struct AttrGuard {
  pthread_attr_t* attr;
  ~AttrGuard() { pthread_attr_destroy(attr); }
};

}  // namespace

Result<GeneratedContext> build_generated_context() {
  // TRY returns the first failure, so the package info is not built when the config fails.
  auto config = TRY(build_app_config());
  auto package = TRY(build_package_info());
  return GeneratedContext{std::move(config), std::move(package), build_permission_table(),
                          default_window_icon()};
}

std::variant<GeneratedContext, ContextError> build_on_context_thread(const ContextBuilder& build) {
  pthread_attr_t attr;
  if (const int error = pthread_attr_init(&attr); error != 0)
    return ContextError{ContextFailure::ThreadNotCreated, std::strerror(error)};
  AttrGuard guard{&attr};
  if (const int error = pthread_attr_setstacksize(&attr, kContextThreadStack); error != 0)
    return ContextError{ContextFailure::ThreadNotCreated, std::strerror(error)};

  ThreadJob job{&build, std::nullopt, {}};
  pthread_t thread;
  if (const int error = pthread_create(&thread, &attr, context_thread_main, &job); error != 0)
    return ContextError{ContextFailure::ThreadNotCreated, std::strerror(error)};
  // Naming only helps debugging; its result is ignored.
  pthread_setname_np(thread, "gen-context");
  // job lives on this stack frame, so the join must come before any return that would end it.
  pthread_join(thread, nullptr);

  if (!job.result)
    return ContextError{ContextFailure::BuildFailed, job.failure};
  if (!job.result->ok())
    return ContextError{ContextFailure::BuildFailed, job.result->error()};
  // The value is moved out of the stored result rather than copied.
  return std::move(*job.result).value();
}

}  // namespace tovira::config
