/*
 * Plays the status area's watcher on a given D-Bus bus so tests can see and operate the program's
 * tray icon. The constructor starts a thread that creates its own GLib main context and
 * connection, exports the watcher object and asks for the watcher's bus name. That thread then
 * sets started_ and serves calls until stopping_ is set. Registrations arrive on it and are
 * appended to items_ under mutex_, waking wait_for_item. The test thread reads properties and the
 * menu layout and sends menu events through call(), which makes blocking calls on that same
 * connection.
 */
#include "e2e/support/status_notifier_watcher.hpp"

namespace tovira::e2e {

namespace {

constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

// Walks one dbusmenu layout node (id, properties, children) depth first, parent before children. A
// node without a label property is not recorded, but its children still are. label points into
// properties, so it is copied into the entry before properties is released. Each child arrives
// wrapped in a variant, which is unwrapped before recursing.
void collect(GVariant* layout, std::vector<ExportedMenuEntry>& entries) {
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
  const char* label = nullptr;
  if (g_variant_lookup(properties, "label", "&s", &label))
    entries.push_back({id, label});
  GVariantIter iter;
  g_variant_iter_init(&iter, children);
  while (GVariant* child = g_variant_iter_next_value(&iter)) {
    GVariant* inner = g_variant_get_variant(child);
    collect(inner, entries);
    g_variant_unref(inner);
    g_variant_unref(child);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
}

}  // namespace

// Blocks until serve() sets started_, so ready() and context_ are settled when the constructor
// returns, whether or not the bus could be reached.
StatusNotifierWatcher::StatusNotifierWatcher(const std::string& bus_address)
    : address_(bus_address) {
  thread_ = std::thread([this] { serve(); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return started_; });
}

// The flag alone would not end a serve loop blocked in g_main_context_iteration; the wakeup makes
// that iteration return so the flag is read.
StatusNotifierWatcher::~StatusNotifierWatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (context_ != nullptr)
    g_main_context_wakeup(context_);
  thread_.join();
}

void StatusNotifierWatcher::serve() {
  // Pushed as this thread's default context, so the connection created next dispatches its
  // callbacks here and not on the test thread's context.
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  // The error is dropped: a failed connection leaves connection_ null and ready_ false, and every
  // call() then returns nothing.
  connection_ = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_clear_error(&error);
  if (connection_ != nullptr) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    // Static so the table outlives the registration; method calls and property reads on the
    // exported object reach on_method and on_property with this as user data.
    static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // ready_ becomes true only when the reply value is 1; a failed call or one with no answer
    // within 5000 ms leaves it false.
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (owned != nullptr) {
      guint32 reply = 0;
      g_variant_get(owned, "(u)", &reply);
      ready_ = reply == 1;
      g_variant_unref(owned);
    }
  }
  {
    std::lock_guard lock(mutex_);
    started_ = true;
  }
  changed_.notify_all();
  // stopping_ is checked between iterations, and each iteration may block until a bus message or
  // the destructor's wakeup arrives.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_)
        break;
    }
    g_main_context_iteration(context_, TRUE);
  }
  // Closed on this thread, whose context the connection dispatches on, before that context is
  // popped and released.
  if (connection_ != nullptr) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

// Only item registration is recorded; RegisterStatusNotifierHost and any other method get an empty
// reply. An argument starting with '/' is an object path on the caller's own bus name, and
// anything else is a bus name served at /StatusNotifierItem. Example: sender ":1.7" registering
// "/tray" gives {":1.7", "/tray"}.
void StatusNotifierWatcher::on_method(GDBusConnection*, const char* sender, const char*,
                                      const char*, const char* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer self) {
  auto& watcher = *static_cast<StatusNotifierWatcher*>(self);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const char* given = nullptr;
    g_variant_get(parameters, "(&s)", &given);
    NotifierItem item =
        given[0] == '/' ? NotifierItem{sender, given} : NotifierItem{given, "/StatusNotifierItem"};
    {
      std::lock_guard lock(watcher.mutex_);
      watcher.items_.push_back(std::move(item));
    }
    watcher.changed_.notify_all();
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Any other property, in practice the item list, gives each item as service followed by path with
// no separator, e.g. ":1.7/tray". The lock is held because the test thread reads items_ too.
GVariant* StatusNotifierWatcher::on_property(GDBusConnection*, const char*, const char*,
                                             const char*, const char* name, GError**,
                                             gpointer self) {
  auto& watcher = *static_cast<StatusNotifierWatcher*>(self);
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0)
    return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0)
    return g_variant_new_int32(0);
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
  std::lock_guard lock(watcher.mutex_);
  for (const auto& item : watcher.items_)
    g_variant_builder_add(&names, "s", (item.service + item.path).c_str());
  return g_variant_builder_end(&names);
}

// after counts from zero: 0 waits for the first registration ever, and 1 waits for the second, so
// passing the count already seen waits for a re-registration. The item is returned as a copy.
std::optional<NotifierItem> StatusNotifierWatcher::wait_for_item(std::size_t after,
                                                                 std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return items_.size() > after; }))
    return std::nullopt;
  return items_[after];
}

// Blocks for at most 5000 ms. Any error, including a reply whose type differs from reply_type,
// gives nullptr and the error is discarded. The caller must release a non-null reply.
GVariant* StatusNotifierWatcher::call(const NotifierItem& item, const char* path,
                                      const char* interface, const char* method,
                                      GVariant* parameters, const char* reply_type) {
  if (connection_ == nullptr)
    return nullptr;
  return g_dbus_connection_call_sync(connection_, item.service.c_str(), path, interface, method,
                                     parameters, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                     5000, nullptr, nullptr);
}

// Only string and object-path values are returned; any other type gives nothing, as does a failed
// call.
std::optional<std::string> StatusNotifierWatcher::property(const NotifierItem& item,
                                                           const char* name) {
  GVariant* reply = call(item, item.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
  if (reply == nullptr)
    return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<std::string> text;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
    text = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

// Menu names the object path of the item's exported menu. The layout reply is (revision, layout),
// so child 1 is the root node, whose own entry is included if it has a label.
std::vector<ExportedMenuEntry> StatusNotifierWatcher::menu(const NotifierItem& item) {
  std::vector<ExportedMenuEntry> entries;
  const auto path = property(item, "Menu");
  if (!path)
    return entries;
  const char* no_properties[] = {nullptr};
  GVariant* reply = call(item, path->c_str(), "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii^as)", 0, -1, no_properties), "(u(ia{sv}av))");
  if (reply == nullptr)
    return entries;
  GVariant* layout = g_variant_get_child_value(reply, 1);
  collect(layout, entries);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return entries;
}

// Sends a clicked event to entry id with int32 0 as data and timestamp 0. The result is true
// whenever a reply came, whatever the program did with the event.
bool StatusNotifierWatcher::click(const NotifierItem& item, int id) {
  const auto path = property(item, "Menu");
  if (!path)
    return false;
  GVariant* reply = call(item, path->c_str(), "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), "()");
  if (reply != nullptr)
    g_variant_unref(reply);
  return reply != nullptr;
}

// Asks about entry 0. The boolean in the reply is not read; the result only tells whether a reply
// came.
bool StatusNotifierWatcher::about_to_show(const NotifierItem& item) {
  const auto path = property(item, "Menu");
  if (!path)
    return false;
  GVariant* reply = call(item, path->c_str(), "com.canonical.dbusmenu", "AboutToShow",
                         g_variant_new("(i)", 0), "(b)");
  if (reply != nullptr)
    g_variant_unref(reply);
  return reply != nullptr;
}

}  // namespace tovira::e2e
