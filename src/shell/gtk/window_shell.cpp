#include "shell/window_shell.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "config/generated_context.hpp"
#include "config/identity.hpp"
#include "shell/app_commands.hpp"
#include "shell/gtk/gtk_window_host.hpp"
#include "support/glib_handles.hpp"

namespace tovira::shell {

struct WindowShell::Impl {
  gtk::GtkWindowHost host;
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

// Pages hear "quit-requested" first; the loop ends a moment later, once the
// event has had time to reach them.
constexpr guint kQuitGraceMs = 250;

gboolean quit_now(gpointer) {
  // As if the last window had closed: run() returns and everything is closed
  // in order.
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

gboolean end_on_signal(gpointer host) {
  (void)static_cast<gtk::GtkWindowHost*>(host)->events().emit_to(kAppEventTarget, "quit-requested",
                                                                 "null");
  g_timeout_add(kQuitGraceMs, quit_now, nullptr);
  return G_SOURCE_CONTINUE;
}

// Asks the running instance to present its main window. The request is only
// queued on the bus, so it is flushed before this process goes.
void hand_over(GApplication* application) {
  g_application_activate(application);
  if (GDBusConnection* bus = g_application_get_dbus_connection(application))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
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
  const guint signal_sources[] = {g_unix_signal_add(SIGTERM, end_on_signal, &impl_->host),
                                  g_unix_signal_add(SIGINT, end_on_signal, &impl_->host),
                                  g_unix_signal_add(SIGHUP, end_on_signal, &impl_->host)};

  g_set_application_name(context.config.product_name.c_str());
  // The pixels are static data, so the image borrows them without a copy.
  GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
      context.default_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSize,
      config::kIconSize, config::kIconSize * 4, nullptr, nullptr));
  gtk_window_set_default_icon(icon.get());

  impl_->host.start(context.config, router, [host = &impl_->host] { end_on_signal(host); });
  for (const auto& window : context.config.windows) {
    if (!window.create_at_start)
      continue;
    if (auto created = impl_->host.create_configured_window(window); !created) {
      for (const guint source : signal_sources)
        g_source_remove(source);
      return Error{created.error()};
    }
  }
  started();
  gtk_main();
  for (const guint source : signal_sources)
    g_source_remove(source);
  // Windows still open when a signal ended the loop close now, before the
  // rest of the program shuts down.
  impl_->host.close_all();
  return Ending::closed;
}

}  // namespace tovira::shell
