/*
 * Builds GTK menu widgets from a menu model. fill_menu walks a container's items and recurses into
 * submenus. For each item it makes a separator, a check item, a plain item or an icon item. Each
 * non-submenu item's "activate" signal is connected to on_activate with a heap ItemLink that is
 * freed when the handler goes. Because the link holds the item weakly, activating an item that the
 * model has dropped does nothing. Accelerators are either bound in a group and checked on every
 * use through "can-activate-accel", or only drawn on the item's label.
 */
#include "shell/gtk/menu_widgets.hpp"

#include "shell/accelerator.hpp"
#include "shell/gtk/pixbuf_decoder.hpp"

namespace tovira::shell::gtk {

namespace {

// What a widget's "activate" reaches; freed with the widget.
struct ItemLink {
  // Held weakly so that the widget does not keep the model's item alive.
  std::weak_ptr<MenuItem> item;
  // Points at actions that must outlive every widget built with them.
  const MenuActions* actions;
  std::string window;
};

void on_activate(GtkMenuItem*, gpointer data) {
  const auto& link = *static_cast<ItemLink*>(data);
  const auto item = link.item.lock();
  if (!item)
    return;
  // Shell items go to the predefined handler; they are neither toggled nor emitted as
  // "menu:activated".
  if (item->kind == MenuItemKind::predefined) {
    link.actions->predefined(item->predefined, link.window);
    return;
  }
  // The model's state is flipped before activated runs, so the handler, and any redraw it
  // triggers, sees the new value.
  if (item->kind == MenuItemKind::check)
    item->checked = !item->checked;
  link.actions->activated(item);
}

void free_link(gpointer data, GClosure*) {
  // Passed as the handler's destroy notify, so the link is deleted when the handler is
  // disconnected or the widget is destroyed.
  std::unique_ptr<ItemLink>(static_cast<ItemLink*>(data)).reset();
}

// Asked before an accelerator acts. Declining stops GTK's own checks too, and
// the key goes on to the page.
gboolean on_can_activate_accel(GtkWidget* widget, guint, gpointer data) {
  const auto& link = *static_cast<ItemLink*>(data);
  // Stopping the emission also skips GTK's default check; returning FALSE then means the
  // accelerator does not act.
  if (!link.actions->accelerators_allowed(link.window))
    g_signal_stop_emission_by_name(widget, "can-activate-accel");
  return FALSE;
}

GtkWidget* labelled_item(const MenuItem& item) {
  // A check item shows its text and state only; any icon is ignored.
  if (item.kind == MenuItemKind::check) {
    GtkWidget* widget = gtk_check_menu_item_new_with_label(item.text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
    return widget;
  }
  // An icon item without an icon falls back to a plain labelled item.
  if (item.kind != MenuItemKind::icon || !item.icon)
    return gtk_menu_item_new_with_label(item.text.c_str());
  GtkWidget* widget = gtk_menu_item_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  const auto pixbuf = image_pixbuf(*item.icon, 16);
  // An accel label is used here so that accel_label_of can find it and it can show the item's
  // accelerator.
  GtkWidget* label = gtk_accel_label_new(item.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget);
  gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf.get()), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(widget), box);
  return widget;
}

// For plain items the label is the direct child; for icon items it is the last accel label inside
// the box. Returns null otherwise.
GtkAccelLabel* accel_label_of(GtkWidget* widget) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (GTK_IS_ACCEL_LABEL(child))
    return GTK_ACCEL_LABEL(child);
  if (GTK_IS_BOX(child)) {
    // The list is owned here and freed below; the children it names are not.
    GList* children = gtk_container_get_children(GTK_CONTAINER(child));
    GtkAccelLabel* found = nullptr;
    for (GList* at = children; at != nullptr; at = at->next) {
      if (GTK_IS_ACCEL_LABEL(at->data))
        found = GTK_ACCEL_LABEL(at->data);
    }
    g_list_free(children);
    return found;
  }
  return nullptr;
}

void add_accelerator(GtkWidget* widget, const std::shared_ptr<MenuItem>& item,
                     const MenuActions& actions, const std::string& window, GtkAccelGroup* group) {
  const std::string& portable = *item->accelerator;
  // Converts the portable text to GTK's own syntax, with no value when it has none.
  const auto text = gtk_accelerator(portable);
  if (!text)
    return;
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(text.value().c_str(), &key, &modifiers);
  // A key of 0 means the text could not be parsed, and the accelerator is dropped.
  if (key == 0)
    return;
  if (group != nullptr) {
    // GTK_ACCEL_VISIBLE also displays the accelerator on the item's label.
    gtk_widget_add_accelerator(widget, "activate", group, key, modifiers, GTK_ACCEL_VISIBLE);
    g_signal_connect_data(widget, "can-activate-accel", G_CALLBACK(on_can_activate_accel),
                          std::make_unique<ItemLink>(ItemLink{item, &actions, window}).release(),
                          free_link, GConnectFlags{});
  } else if (GtkAccelLabel* label = accel_label_of(widget)) {
    // Without a group the accelerator is only drawn on the label, and pressing the keys does
    // nothing.
    gtk_accel_label_set_accel(label, key, modifiers);
  }
}

}  // namespace

void fill_menu(GtkMenuShell* shell, const MenuContainer& items, const MenuActions& actions,
               const std::string& window, GtkAccelGroup* accelerators) {
  for (const auto& item : items.items()) {
    GtkWidget* widget = nullptr;
    // A separator gets no handler, accelerator or sensitivity setting.
    if (item->kind == MenuItemKind::predefined && item->predefined == Predefined::separator) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = labelled_item(*item);
      if (item->kind == MenuItemKind::submenu) {
        GtkWidget* submenu = gtk_menu_new();
        // Submenus share the bar's group, so nested items' accelerators act from the window.
        if (accelerators != nullptr)
          gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        fill_menu(GTK_MENU_SHELL(submenu), *item, actions, window, accelerators);
        // A submenu item only opens its submenu; no activate handler is connected to it.
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
      } else {
        g_signal_connect_data(
            widget, "activate", G_CALLBACK(on_activate),
            std::make_unique<ItemLink>(ItemLink{item, &actions, window}).release(), free_link,
            GConnectFlags{});
      }
      if (item->accelerator)
        add_accelerator(widget, item, actions, window, accelerators);
      gtk_widget_set_sensitive(widget, item->enabled);
    }
    // The widget is shown together with its children (the icon box and label) before it is
    // appended.
    gtk_widget_show_all(widget);
    gtk_menu_shell_append(shell, widget);
  }
}

}  // namespace tovira::shell::gtk
