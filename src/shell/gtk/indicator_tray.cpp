#include "shell/gtk/indicator_tray.hpp"

#include <gio/gio.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "shell/gtk/menu_presenter.hpp"
#include "shell/gtk/pixbuf_decoder.hpp"
#include "shell/tray_icon_name.hpp"
#include "support/glib_handles.hpp"

namespace tovira::shell::gtk {

namespace {

constexpr const char* kNoTray = "no system tray is available on this desktop";
// Icons are drawn at this size; the desktop scales them.
constexpr int kIconPixels = 64;

// Whether something on the session bus shows status notifier items.
bool has_status_notifier_host() {
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!bus)
    return false;
  raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &raw_error);
  error.reset(raw_error);
  if (reply == nullptr)
    return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Letters, digits and "_" only: the indicator's id becomes part of a D-Bus
// object path.
std::string bus_safe(std::string_view text) {
  std::string safe;
  for (const char c : text)
    safe += g_ascii_isalnum(c) ? c : '_';
  return safe;
}

std::string default_icon_folder(const std::string& application_id) {
  GCharsPtr folder(
      g_build_filename(g_get_user_runtime_dir(), application_id.c_str(), "tray", nullptr));
  return folder.get();
}

std::vector<std::uint8_t> png_bytes(const Image& image) {
  const auto pixbuf = image_pixbuf(image, kIconPixels);
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr))
    return {};
  GCharsPtr owned(buffer);
  return {buffer, buffer + size};
}

class IndicatorIcon final : public TrayIcon {
 public:
  IndicatorIcon(MenuPresenter& menus, const TraySettings& settings, const std::string& indicator_id,
                IconFolder folder, std::string application_id, std::function<void()> clicked)
      : menus_(menus),
        folder_(std::move(folder)),
        application_id_(std::move(application_id)),
        file_stem_(tray_icon_name(settings.id)),
        clicked_(std::move(clicked)),
        image_(settings.icon),
        tooltip_(settings.tooltip),
        menu_(settings.menu),
        indicator_(app_indicator_new(indicator_id.c_str(), application_id_.c_str(),
                                     APP_INDICATOR_CATEGORY_APPLICATION_STATUS)) {
    if (settings.title)
      app_indicator_set_title(indicator_.get(), settings.title->c_str());
    show_icon();
    build_menu();
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    menus_.add_redraw(this, [this] { build_menu(); });
  }

  ~IndicatorIcon() override {
    menus_.remove_redraw(this);
    menu_root_.reset();
    // Takes the menu with it.
    indicator_.reset();
    remove_picture();
  }

  void set_icon(std::shared_ptr<Image> icon) override {
    image_ = icon;
    show_icon();
  }
  void set_title(std::optional<std::string> title) override {
    app_indicator_set_title(indicator_.get(), title ? title->c_str() : "");
  }
  void set_tooltip(std::optional<std::string> tooltip) override {
    tooltip_ = std::move(tooltip);
    show_icon();
  }
  void set_menu(std::shared_ptr<Menu> menu) override {
    menu_ = menu;
    build_menu();
  }
  void set_visible(bool visible) override {
    app_indicator_set_status(indicator_.get(),
                             visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  }
  // The indicator protocol has no click of its own: a click opens the menu,
  // and the page hears of it through "tray:click" when the desktop asks for
  // the menu to be shown.
  void set_show_menu_on_left_click(bool) override {}
  void set_icon_folder(IconFolder folder) override {
    IconFolder previous_folder = std::exchange(folder_, std::move(folder));
    const std::string previous = std::exchange(picture_, std::string());
    show_icon();
    if (!previous.empty())
      previous_folder.remove(previous);
  }

 private:
  void show_icon() {
    const auto image = image_.lock();
    const char* description = tooltip_ ? tooltip_->c_str() : "";
    if (!image) {
      app_indicator_set_icon_full(indicator_.get(), application_id_.c_str(), description);
      remove_picture();
      return;
    }
    const auto png = png_bytes(*image);
    if (png.empty())
      return;
    // A new name for every picture: desktops cache icons by name.
    auto written = folder_.write_new(file_stem_, ".png", png);
    if (!written)
      return;
    const std::string previous = std::exchange(picture_, written.release_value());
    app_indicator_set_icon_full(indicator_.get(), folder_.path_of(picture_).c_str(), description);
    if (!previous.empty())
      folder_.remove(previous);
  }

  void remove_picture() {
    if (!picture_.empty())
      folder_.remove(picture_);
    picture_.clear();
  }

  void build_menu() {
    GtkWidget* menu = gtk_menu_new();
    if (const auto shown = menu_.lock())
      fill_menu(GTK_MENU_SHELL(menu), *shown, menus_.actions(), shown->owner(), nullptr);
    gtk_widget_show_all(menu);
    // The indicator sinks the menu's floating reference and is its one
    // owner: it frees the menu it had when given another, and the last one
    // when it goes.
    app_indicator_set_menu(indicator_.get(), GTK_MENU(menu));
    hear_menu_opening();
  }

  // The desktop asks for the menu's top level before it shows it: that is
  // the icon's click. The indicator makes a new top level with every menu.
  void hear_menu_opening() {
    DbusmenuServer* server = nullptr;
    g_object_get(indicator_.get(), "dbus-menu-server", &server, nullptr);
    if (server == nullptr)
      return;
    GObjectPtr<DbusmenuServer> owned_server(server);
    DbusmenuMenuitem* root = nullptr;
    g_object_get(server, DBUSMENU_SERVER_PROP_ROOT_NODE, &root, nullptr);
    if (root == nullptr)
      return;
    menu_root_.reset(root);
    g_signal_connect_swapped(root, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW,
                             G_CALLBACK(+[](IndicatorIcon* icon) -> gboolean {
                               icon->clicked_();
                               return FALSE;
                             }),
                             this);
  }

  MenuPresenter& menus_;
  IconFolder folder_;
  std::string application_id_;
  std::string file_stem_;
  std::function<void()> clicked_;
  std::weak_ptr<Image> image_;
  std::optional<std::string> tooltip_;
  std::weak_ptr<Menu> menu_;
  GObjectPtr<AppIndicator> indicator_;
  // The menu's top level as the desktop sees it; signals are disconnected
  // when it is let go.
  struct RootRelease {
    IndicatorIcon* icon;
    void operator()(DbusmenuMenuitem* root) const {
      g_signal_handlers_disconnect_by_data(root, icon);
      g_object_unref(root);
    }
  };
  std::unique_ptr<DbusmenuMenuitem, RootRelease> menu_root_{nullptr, RootRelease{this}};
  // The picture shown, by its name in folder_.
  std::string picture_;
};

}  // namespace

IndicatorTrays::IndicatorTrays(MenuPresenter& menus, std::string application_id)
    : menus_(menus), application_id_(std::move(application_id)) {}

Result<std::unique_ptr<TrayIcon>> IndicatorTrays::create_tray(const TraySettings& settings,
                                                              std::function<void()> clicked) {
  if (!has_status_notifier_host())
    return Error{kNoTray};
  auto folder = TRY(IconFolder::make(default_icon_folder(application_id_)));
  return std::unique_ptr<TrayIcon>(std::make_unique<IndicatorIcon>(
      menus_, settings, bus_safe(application_id_) + "_" + tray_icon_name(settings.id),
      std::move(folder), application_id_, std::move(clicked)));
}

}  // namespace tovira::shell::gtk
