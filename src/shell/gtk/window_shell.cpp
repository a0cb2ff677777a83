#include "shell/window_shell.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <utility>
#include <vector>

#include "config/generated_context.hpp"
#include "config/identity.hpp"
#include "shell/app_commands.hpp"
#include "shell/gtk/gtk_window_host.hpp"
#include "support/glib_handles.hpp"

namespace tovira::shell {

namespace {

// Pages hear "quit-requested" first; the loop ends a moment later, once the
// event has had time to reach them.
constexpr guint kQuitGraceMs = 250;

gboolean quit_now(gpointer) {
  // As if the last window had closed: run() returns and everything is closed
  // in order.
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// A GLib source by id, removed when its owner goes. For a signal watch that
// also gives the signal its default action back.
class SourceOwner {
 public:
  explicit SourceOwner(guint id) : id_(id) {}
  SourceOwner(SourceOwner&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceOwner& operator=(SourceOwner&&) = delete;
  ~SourceOwner() {
    if (id_ != 0)
      g_source_remove(id_);
  }

 private:
  guint id_;
};

}  // namespace

struct WindowShell::Impl {
  // The first request to end (a signal, the predefined quit item) tells the
  // pages and ends the loop shortly after; later ones find it on its way.
  void request_quit() {
    if (std::exchange(quitting, true))
      return;
    (void)host.events().emit_to(kAppEventTarget, "quit-requested", "null");
    g_timeout_add(kQuitGraceMs, quit_now, nullptr);
  }

  static gboolean end_on_signal(gpointer impl) {
    static_cast<Impl*>(impl)->request_quit();
    return G_SOURCE_CONTINUE;
  }

  gtk::GtkWindowHost host;
  bool quitting = false;
  // Kept until the shell goes, past the loop: a signal that comes while the
  // rest of the program closes is taken here instead of killing the process
  // mid-way.
  std::vector<SourceOwner> signal_watches;
};

WindowShell::WindowShell() : impl_(std::make_unique<Impl>()) {}

WindowShell::~WindowShell() = default;

shell::WindowHost& WindowShell::window_host() {
  return impl_->host;
}

EventHub& WindowShell::events() {
  return impl_->host.events();
}

PageResources& WindowShell::resources() {
  return impl_->host.resources();
}

const ImageDecoder& WindowShell::images() {
  return impl_->host.images();
}

MenuHost& WindowShell::menus() {
  return impl_->host.menus();
}

TrayHost& WindowShell::trays() {
  return impl_->host.trays();
}

void WindowShell::hand_links_to(std::function<void(const std::string&)> open_link) {
  impl_->host.hand_links_to(std::move(open_link));
}

Status WindowShell::open_display() {
  if (!gtk_init_check(nullptr, nullptr))
    return Error{"cannot open the display"};
  return ok_status();
}

namespace {

// Asks the running instance to present its main window. g_application_run
// sends the activation, flushes the bus and unregisters from it; an
// application destroyed while still registered makes GLib warn.
void hand_over(GApplication* application) {
  (void)g_application_run(application, 0, nullptr);
}

}  // namespace

Result<WindowShell::Ending> WindowShell::run(const config::GeneratedContext& context,
                                             const CommandRouter& router,
                                             const std::function<void()>& started) {
  // One instance per user session: a second launch hands over to the first.
  GObjectPtr<GtkApplication> application(
      gtk_application_new(std::string(config::kIdentifier).c_str(), G_APPLICATION_DEFAULT_FLAGS));
  GError* raw_error = nullptr;
  const bool registered =
      g_application_register(G_APPLICATION(application.get()), nullptr, &raw_error);
  // Without a session bus registration fails, and the program runs on its
  // own as it would without uniqueness.
  const GErrorPtr registration_error(raw_error);
  if (registered && g_application_get_is_remote(G_APPLICATION(application.get()))) {
    hand_over(G_APPLICATION(application.get()));
    return Ending::handed_to_running_instance;
  }
  g_signal_connect_swapped(application.get(), "activate",
                           G_CALLBACK(+[](gtk::GtkWindowHost* host) { host->present_main(); }),
                           &impl_->host);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    impl_->signal_watches.emplace_back(g_unix_signal_add(signal, Impl::end_on_signal, impl_.get()));

  g_set_application_name(context.config.product_name.c_str());
  // The pixels are static data, so the image borrows them without a copy.
  GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
      context.default_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSize,
      config::kIconSize, config::kIconSize * 4, nullptr, nullptr));
  gtk_window_set_default_icon(icon.get());

  impl_->host.start(context.config, router, [impl = impl_.get()] { impl->request_quit(); });
  for (const auto& window : context.config.windows) {
    if (!window.create_at_start)
      continue;
    if (auto created = impl_->host.create_configured_window(window); !created)
      return Error{created.error()};
  }
  started();
  gtk_main();
  // Windows still open when a signal ended the loop close now, before the
  // rest of the program shuts down.
  impl_->host.close_all();
  return Ending::closed;
}

}  // namespace tovira::shell
