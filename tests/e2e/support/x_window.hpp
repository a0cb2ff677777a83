#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tovira::e2e {

// A top-level window on the X display, as the X server sees it.
struct XWindowInfo {
  unsigned long id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int min_width = 0;  // from the size hints; 0 when none were set
  int min_height = 0;
  int screen_width = 0;
  int screen_height = 0;
};

// Waits for a mapped window whose _NET_WM_NAME is exactly `title`.
std::optional<XWindowInfo> find_window(const std::string& title, std::chrono::seconds timeout);

// Asks the window to close the way a window manager's close button does
// (WM_DELETE_WINDOW), then waits until no window has that title any more.
bool close_window(const std::string& title, std::chrono::seconds timeout);

// Captures the window's pixels from the X server into a PNG file. Returns
// the share of pixels with the given colour (0 to 1), or nothing when the
// capture failed.
std::optional<double> save_screenshot(const XWindowInfo& window, const std::filesystem::path& png,
                                      unsigned char red, unsigned char green, unsigned char blue);

// Asks the X server to give the window a new size, as a user dragging its
// edge would.
bool resize_window(unsigned long window, int width, int height);

// Maps a small window of the test's own and destroys it again.
bool show_probe_window();

// Whether the keyboard focus is on `window` or one of its descendants.
bool focus_is_within(unsigned long window);

// A window of the test's own that takes the keyboard focus while it exists.
class FocusHolder {
 public:
  FocusHolder();
  ~FocusHolder();
  FocusHolder(const FocusHolder&) = delete;
  FocusHolder& operator=(const FocusHolder&) = delete;

  // Whether it has the focus now.
  bool holds();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
  unsigned long window_ = 0;
};

// Counts the top-level windows mapped on the display after it was made,
// whichever client maps them.
class MapWatcher {
 public:
  MapWatcher();
  ~MapWatcher();
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;

  bool watching() const;
  // Every window mapped so far: waits for the X server to have sent each
  // event caused by requests it received before this call.
  int windows_mapped();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
  int mapped_ = 0;
};

}  // namespace tovira::e2e
