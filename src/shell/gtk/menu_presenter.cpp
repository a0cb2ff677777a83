/*
 * Presents the pages' menus as GTK widgets: a menu bar for each window, one context menu at a
 * time, and redraw callbacks that tray icons register. set_app_menu and set_window_menu keep weak
 * references and call redraw. redraw rebuilds each window's bar from its own menu, falling back to
 * the app menu, then forgets menus of closed windows and runs the registered redraws. refresh
 * folds any number of requests into one posted redraw, which alive_ lets skip a presenter that is
 * already gone. Activated items emit "menu:activated" to their owner, and predefined items act on
 * the window they were built for.
 */
#include "shell/gtk/menu_presenter.hpp"

#include <webkit2/webkit2.h>

#include "shell/event_hub.hpp"
#include "shell/gtk/gtk_window_host.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/window_label.hpp"
#include "support/json_writer.hpp"

namespace tovira::shell::gtk {

namespace {

struct GdkEventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;

// GTK asks for the event that opened a context menu, to learn which pointer
// it belongs to. A page's call comes with none: this stands for a click of
// the seat's pointer in `window`.
GdkEventPtr page_click(GdkWindow* window) {
  // Freeing the event also releases its window, so the event takes a reference of its own to the
  // window.
  GdkEventPtr event(gdk_event_new(GDK_BUTTON_PRESS));
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  // Uses the time of the event being handled, if there is one, so GTK can relate the popup to the
  // user's latest action.
  event->button.time = gtk_get_current_event_time();
  event->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(
      event.get(),
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  return event;
}

}  // namespace

// alive_ points at this presenter; when the presenter is destroyed, that shared pointer goes too,
// and posted redraws can no longer lock it.
MenuPresenter::MenuPresenter(GtkWindowHost& windows, EventHub& events, std::function<void()> quit,
                             std::function<void(GtkWindow*)> about)
    : windows_(windows),
      events_(events),
      quit_(std::move(quit)),
      about_(std::move(about)),
      alive_(std::make_shared<MenuPresenter*>(this)) {
  // Sends the item's id, or null when it has none, together with its rid; the result of the emit
  // is ignored.
  actions_.activated = [this](const std::shared_ptr<MenuItem>& item) {
    JsonWriter payload;
    payload.begin_object()
        .key("id")
        .string_or_null(item->id)
        .key("rid")
        .number(item->rid())
        .end_object();
    (void)events_.emit_to(item->owner(), "menu:activated", payload.text());
    // A check item shown elsewhere too (a tray menu) shows its new state.
    if (item->kind == MenuItemKind::check)
      refresh();
  };
  actions_.predefined = [this](Predefined item, const std::string& window) {
    run_predefined(item, window);
  };
  // Keys typed into another origin's page are that page's alone.
  actions_.accelerators_allowed = [this](const std::string& label) {
    // A label that names no open window gets no accelerators.
    const WebWindow* window = windows_.window(label);
    return window != nullptr && window->shows_app_origin();
  };
}

// Destroys the context menu; popup_ then drops its own reference.
MenuPresenter::~MenuPresenter() {
  if (popup_)
    gtk_widget_destroy(popup_.get());
}

// Returns the menu that was set before, or null if none was set or it has expired.
std::shared_ptr<Menu> MenuPresenter::set_app_menu(std::shared_ptr<Menu> menu) {
  auto previous = app_menu_.lock();
  app_menu_ = menu;
  redraw();
  return previous;
}

Result<std::shared_ptr<Menu>> MenuPresenter::set_window_menu(std::string_view window,
                                                             std::shared_ptr<Menu> menu) {
  // An unknown window fails before any slot is created for it.
  if (windows_.window(window) == nullptr)
    return window_not_found(window);
  // operator[] creates an empty slot for a window shown for the first time.
  auto& slot = window_menus_[std::string(window)];
  auto previous = slot.lock();
  slot = menu;
  redraw();
  return previous;
}

Status MenuPresenter::popup(std::string_view window, std::shared_ptr<Menu> menu,
                            std::optional<Position> at) {
  WebWindow* shown_in = windows_.window(window);
  GtkWindow* parent = shown_in != nullptr ? shown_in->gtk_window() : nullptr;
  // An unrealized window has no GdkWindow to position the menu against.
  if (parent == nullptr || !gtk_widget_get_realized(GTK_WIDGET(parent)))
    return window_not_found(window);
  // Only one context menu exists at a time, so any previous one is destroyed first.
  if (popup_)
    gtk_widget_destroy(popup_.get());
  // Held by a reference of its own: the window it is attached to destroys
  // it when that window goes, and destroying it again must find an object.
  popup_.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  GtkMenu* shown = GTK_MENU(popup_.get());
  // No accelerator group is passed, so accelerators in a context menu are only shown and never
  // bound.
  fill_menu(GTK_MENU_SHELL(shown), *menu, actions_, std::string(window), nullptr);
  gtk_menu_attach_to_widget(shown, GTK_WIDGET(parent), nullptr);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(parent));
  const auto click = page_click(surface);
  if (at) {
    // This is a 1×1 rectangle, and both gravities are north-west, so the menu's top-left corner
    // lands on the point: at {120, 40} the menu opens at 120,40 in the window's surface.
    const GdkRectangle point{at->x, at->y, 1, 1};
    gtk_menu_popup_at_rect(shown, surface, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           click.get());
  } else {
    gtk_menu_popup_at_pointer(shown, click.get());
  }
  return ok_status();
}

void MenuPresenter::refresh() {
  // A second call before the posted task runs adds nothing, because that task will redraw
  // everything anyway.
  if (redraw_posted_)
    return;
  redraw_posted_ = true;
  // Only a weak copy of alive_ is captured, so a pending task does not keep the presenter's marker
  // alive.
  post_to_ui_thread([alive = std::weak_ptr<MenuPresenter*>(alive_)] {
    if (const auto presenter = alive.lock()) {
      (*presenter)->redraw_posted_ = false;
      (*presenter)->redraw();
    }
  });
}

void MenuPresenter::redraw() {
  const auto app_menu = app_menu_.lock();
  for (const auto& label : windows_.window_labels()) {
    WebWindow* window = windows_.window(label);
    const auto own = window_menus_.find(label);
    // A window menu that has expired counts as unset, and the window falls back to the app menu.
    auto menu = own != window_menus_.end() ? own->second.lock() : nullptr;
    if (!menu)
      menu = app_menu;
    if (!menu) {
      // A window with neither menu has its bar removed.
      window->set_menu_bar(nullptr, nullptr);
      continue;
    }
    GtkWidget* bar = gtk_menu_bar_new();
    // Each bar gets a fresh accelerator group, handed to the window together with the bar.
    GObjectPtr<GtkAccelGroup> accelerators(gtk_accel_group_new());
    fill_menu(GTK_MENU_SHELL(bar), *menu, actions_, label, accelerators.get());
    window->set_menu_bar(bar, std::move(accelerators));
  }
  // Menus of windows that have closed are forgotten.
  std::erase_if(window_menus_,
                [&](const auto& entry) { return windows_.window(entry.first) == nullptr; });
  // Tray menus are rebuilt on every redraw, after the windows' bars.
  for (const auto& [owner, redraw_other] : other_redraws_)
    redraw_other();
}

void MenuPresenter::add_redraw(const void* owner, std::function<void()> redraw) {
  // There is one callback per owner; adding again with the same owner replaces the earlier
  // callback.
  other_redraws_[owner] = std::move(redraw);
}

void MenuPresenter::remove_redraw(const void* owner) {
  other_redraws_.erase(owner);
}

// Quit and separator need no window. Every other item does nothing when its window has closed.
void MenuPresenter::run_predefined(Predefined item, const std::string& label) {
  WebWindow* window = windows_.window(label);
  switch (item) {
    case Predefined::quit:
      quit_();
      return;
    case Predefined::separator:
      return;
    default:
      break;
  }
  if (window == nullptr)
    return;
  switch (item) {
    case Predefined::copy:
      return window->edit(WEBKIT_EDITING_COMMAND_COPY);
    case Predefined::cut:
      return window->edit(WEBKIT_EDITING_COMMAND_CUT);
    case Predefined::paste:
      return window->edit(WEBKIT_EDITING_COMMAND_PASTE);
    case Predefined::select_all:
      return window->edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case Predefined::undo:
      return window->edit(WEBKIT_EDITING_COMMAND_UNDO);
    case Predefined::redo:
      return window->edit(WEBKIT_EDITING_COMMAND_REDO);
    case Predefined::minimize:
      return window->minimize();
    case Predefined::maximize:
      // The maximize item toggles, so using it again restores the window.
      return window->toggle_maximize();
    case Predefined::close_window:
      return window->close();
    case Predefined::about:
      return about_(window->gtk_window());
    // Listed again so that the switch covers every enumerator.
    case Predefined::quit:
    case Predefined::separator:
      return;
  }
}

}  // namespace tovira::shell::gtk
