#include "shell/gtk/ui_thread.hpp"

#include <glib.h>

#include <memory>

namespace tovira::shell::gtk {

namespace {

using Job = std::function<void()>;

gboolean run_job(gpointer data) {
  // A job never lets an exception into the main loop.
  try {
    (*static_cast<Job*>(data))();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) {
  std::unique_ptr<Job>(static_cast<Job*>(data));
}

}  // namespace

void post_to_ui_thread(std::function<void()> job) {
  auto owned = std::make_unique<Job>(std::move(job));
  // The source owns the job from here: the destroy notify frees it after it
  // ran, or when the main context goes away without running it.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, owned.release(), delete_job);
}

bool on_ui_thread() {
  return g_main_context_is_owner(g_main_context_default()) != FALSE;
}

}  // namespace tovira::shell::gtk
