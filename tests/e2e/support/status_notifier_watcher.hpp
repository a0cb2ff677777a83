#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovira::e2e {

// A registered status notifier item: where it answers on the bus.
struct NotifierItem {
  std::string service;
  std::string path;
};

// One entry of an item's exported menu.
struct ExportedMenuEntry {
  int id = 0;
  std::string label;
};

// The desktop's side of tray icons, small: owns org.kde.StatusNotifierWatcher
// on the given bus, records the items that register, and reads or drives
// them as a status area would.
class StatusNotifierWatcher {
 public:
  explicit StatusNotifierWatcher(const std::string& bus_address);
  ~StatusNotifierWatcher();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

  // Whether it owns the watcher's name.
  bool ready() const { return ready_; }
  // The first item registered after `after` items, waiting up to `timeout`.
  std::optional<NotifierItem> wait_for_item(std::size_t after, std::chrono::seconds timeout);

  // A string property of the item's org.kde.StatusNotifierItem interface;
  // nothing when the item does not answer.
  std::optional<std::string> property(const NotifierItem& item, const char* name);
  // The entries of the item's menu, depth first.
  std::vector<ExportedMenuEntry> menu(const NotifierItem& item);
  // As a click on a menu entry.
  bool click(const NotifierItem& item, int id);
  // As the status area does before it shows the menu.
  bool about_to_show(const NotifierItem& item);

 private:
  void serve();
  static void on_method(GDBusConnection*, const char* sender, const char* path,
                        const char* interface, const char* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const char* sender, const char* path,
                               const char* interface, const char* name, GError** error,
                               gpointer self);
  GVariant* call(const NotifierItem& item, const char* path, const char* interface,
                 const char* method, GVariant* parameters, const char* reply_type);

  std::string address_;
  GMainContext* context_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  bool ready_ = false;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  std::vector<NotifierItem> items_;
  std::thread thread_;
};

}  // namespace tovira::e2e
