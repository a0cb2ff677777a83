#include "shell/window_shell.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include "config/generated_context.hpp"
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

Status WindowShell::open_display() {
  if (!gtk_init_check(nullptr, nullptr))
    return Error{"cannot open the display"};
  return ok_status();
}

Status WindowShell::run(const config::GeneratedContext& context, const CommandRouter& router,
                        const std::function<void()>& started) {
  g_set_application_name(context.config.product_name.c_str());
  // The pixels are static data, so the image borrows them without a copy.
  GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
      context.default_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSize,
      config::kIconSize, config::kIconSize * 4, nullptr, nullptr));
  gtk_window_set_default_icon(icon.get());

  impl_->host.start(context.config, router);
  for (const auto& window : context.config.windows) {
    if (!window.create_at_start)
      continue;
    if (auto created = impl_->host.create_configured_window(window); !created)
      return created;
  }
  started();
  gtk_main();
  return ok_status();
}

}  // namespace tovira::shell
