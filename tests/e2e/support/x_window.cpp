/*
 * Helpers let end-to-end tests find, measure, close, resize and capture top-level windows on the X
 * display, and watch keyboard focus and window maps. Each free function opens its own display
 * connection through open_display, which first installs an error handler that ignores X errors,
 * and closes it on return. search walks the window tree depth-first and matches viewable windows
 * by their _NET_WM_NAME; find_window and close_window repeat that walk every 100 ms until their
 * deadline. FocusHolder and MapWatcher each keep one connection for their whole lifetime, so the
 * window FocusHolder maps and the root-window event selection MapWatcher makes last exactly as
 * long as the object.
 */
#include "e2e/support/x_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <memory>
#include <thread>

namespace tovira::e2e {
namespace {

// Lets unique_ptr close the connection on every return path, including the early returns below.
struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Windows come and go while the tree is walked; a request on one that just
// went must not end the test process (Xlib's default handler exits).
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

DisplayPtr open_display() {
  // Xlib keeps a single process-wide error handler, so setting it before each open also covers
  // every other connection the test process holds.
  XSetErrorHandler(ignore_x_error);
  return DisplayPtr(XOpenDisplay(nullptr));
}

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};

std::string window_name(Display* display, Window window) {
  // Passing False creates an atom that does not exist yet, so the property lookup below always has
  // a valid atom to ask for.
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads at most 1024 32-bit units (4096 bytes) of a UTF8_STRING property. A window without the
  // property comes back as an empty name, and a longer name is cut, so it can never equal a longer
  // title.
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) != Success ||
      data == nullptr) {
    return {};
  }
  std::unique_ptr<unsigned char, XFreer> owned(data);
  // With 8-bit data, count is the byte length. The string copies the bytes before owned frees the
  // buffer.
  return std::string(reinterpret_cast<const char*>(data), count);
}

// Pre-order and depth-first: a window is checked before its children, and the first viewable match
// wins. A child whose attributes cannot be read, because it just went away, is skipped, and
// XQueryTree failing on it ends that branch.
std::optional<Window> search(Display* display, Window parent, const std::string& title) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0)
    return std::nullopt;
  // Frees the children list on every exit, including the return from inside the loop.
  std::unique_ptr<Window, XFreer> owned(children);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // IsViewable needs the window and all its ancestors to be mapped, so hidden windows carrying
    // the title are passed over. The recursion also reaches client windows nested inside
    // window-manager frames.
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable && window_name(display, children[i]) == title) {
      return children[i];
    }
    if (auto found = search(display, children[i], title))
      return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<XWindowInfo> find_window(const std::string& title, std::chrono::seconds timeout) {
  DisplayPtr display = open_display();
  if (!display)
    return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A zero timeout still searches once before giving up.
    if (auto window = search(display.get(), DefaultRootWindow(display.get()), title)) {
      XWindowInfo info;
      info.id = *window;
      XWindowAttributes attributes;
      XGetWindowAttributes(display.get(), *window, &attributes);
      info.width = attributes.width;
      info.height = attributes.height;
      Window child = 0;
      // width and height are the window's own size, while x and y are its origin in root
      // coordinates, so any frame offset is included.
      XTranslateCoordinates(display.get(), *window, DefaultRootWindow(display.get()), 0, 0, &info.x,
                            &info.y, &child);
      XSizeHints hints{};
      long supplied = 0;
      // The minimum sizes are filled only when PMinSize is set, otherwise they stay 0.
      if (XGetWMNormalHints(display.get(), *window, &hints, &supplied) != 0 &&
          (hints.flags & PMinSize) != 0) {
        info.min_width = hints.min_width;
        info.min_height = hints.min_height;
      }
      info.screen_width = DisplayWidth(display.get(), DefaultScreen(display.get()));
      info.screen_height = DisplayHeight(display.get(), DefaultScreen(display.get()));
      return info;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Searches only once, so a window that has not appeared yet gives false at once.
bool close_window(const std::string& title, std::chrono::seconds timeout) {
  DisplayPtr display = open_display();
  if (!display)
    return false;
  const auto window = search(display.get(), DefaultRootWindow(display.get()), title);
  if (!window)
    return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = *window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  // Format 32 makes data.l carry longs: l[0] is the WM_DELETE_WINDOW protocol and l[1] the
  // timestamp, as a window manager sends them.
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes only to the client that created the window.
  XSendEvent(display.get(), *window, False, NoEventMask, &event);
  XFlush(display.get());
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Succeeds once no viewable window carries the title, whether the window was destroyed or only
  // unmapped.
  while (search(display.get(), DefaultRootWindow(display.get()), title)) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::optional<double> save_screenshot(const XWindowInfo& window, const std::filesystem::path& png,
                                      unsigned char red, unsigned char green, unsigned char blue) {
  if (!gdk_init_check(nullptr, nullptr))
    return std::nullopt;
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), window.id);
  if (foreign == nullptr)
    return std::nullopt;
  // Grabs width by height pixels from the window's origin, using the size that find_window
  // measured.
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(foreign, 0, 0, window.width, window.height);
  g_object_unref(foreign);
  if (pixbuf == nullptr)
    return std::nullopt;
  // The save result is kept until the pixbuf is released, so the pixbuf is freed on both outcomes.
  const bool saved = gdk_pixbuf_save(pixbuf, png.c_str(), "png", nullptr, nullptr) != FALSE;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  long matching = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are addressed by rowstride, which can exceed width times channels. Only the first
      // three channels are compared, so alpha is ignored.
      const guchar* pixel = pixels + y * stride + x * channels;
      matching += pixel[0] == red && pixel[1] == green && pixel[2] == blue ? 1 : 0;
    }
  }
  g_object_unref(pixbuf);
  if (!saved)
    return std::nullopt;
  // Example: a 1280 by 850 window has 1,088,000 pixels; if 544,000 match, the result is 0.5.
  return static_cast<double>(matching) / (static_cast<double>(width) * height);
}

bool show_probe_window() {
  const DisplayPtr display = open_display();
  if (!display) {
    return false;
  }
  const Window probe =
      XCreateSimpleWindow(display.get(), DefaultRootWindow(display.get()), 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(display.get(), probe);
  // The first sync makes the server process the map, and send MapNotify to watchers, before the
  // destroy. The second sync makes sure the window is gone before the function returns.
  XSync(display.get(), False);
  XDestroyWindow(display.get(), probe);
  XSync(display.get(), False);
  return true;
}

bool resize_window(unsigned long window, int width, int height) {
  const DisplayPtr display = open_display();
  if (!display)
    return false;
  XResizeWindow(display.get(), window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // XSync only waits until the server has handled the request. A window manager may still change
  // the size it ends up with.
  XSync(display.get(), False);
  return true;
}

bool focus_is_within(unsigned long window) {
  const DisplayPtr display = open_display();
  if (!display)
    return false;
  Window focused = 0;
  int revert = 0;
  XGetInputFocus(display.get(), &focused, &revert);
  // Walk up from the focused window until the root.
  while (focused != 0 && focused != PointerRoot && focused != DefaultRootWindow(display.get())) {
    if (focused == window)
      return true;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // The focused window vanishing mid-walk counts as not within.
    if (XQueryTree(display.get(), focused, &root, &parent, &children, &count) == 0)
      return false;
    std::unique_ptr<Window, XFreer> owned(children);
    focused = parent;
  }
  return false;
}

struct FocusHolder::Connection {
  DisplayPtr display;
};

// The connection must stay open, since closing it would destroy the window. If the display fails
// to open, window_ stays 0 and holds() is false.
FocusHolder::FocusHolder() : connection_(std::make_unique<Connection>(Connection{open_display()})) {
  Display* display = connection_->display.get();
  if (display == nullptr)
    return;
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
  XMapRaised(display, window_);
  XSync(display, False);
  // Focus can only go to a window once it is viewable.
  for (int i = 0; i < 100; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window_, &attributes) && attributes.map_state == IsViewable)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // RevertToPointerRoot sends the focus to PointerRoot once this window is destroyed.
  XSetInputFocus(display, window_, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
}

FocusHolder::~FocusHolder() {
  if (Display* display = connection_->display.get(); display != nullptr && window_ != 0) {
    XDestroyWindow(display, window_);
    // The sync lets the focus move away before the destructor returns; the connection closes
    // afterwards, when connection_ is destroyed.
    XSync(display, False);
  }
}

bool FocusHolder::holds() {
  // Asks over a fresh connection through focus_is_within.
  return window_ != 0 && focus_is_within(window_);
}

struct MapWatcher::Connection {
  DisplayPtr display;
};

MapWatcher::MapWatcher() : connection_(std::make_unique<Connection>(Connection{open_display()})) {
  if (Display* display = connection_->display.get()) {
    // SubstructureNotifyMask on the root reports MapNotify for the root's direct children,
    // including window-manager frames. The sync makes the selection take effect before the
    // constructor returns, so every later map is counted.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
  }
}

MapWatcher::~MapWatcher() = default;

bool MapWatcher::watching() const {
  return connection_->display != nullptr;
}

int MapWatcher::windows_mapped() {
  Display* display = connection_->display.get();
  if (display == nullptr) {
    return mapped_;
  }
  // The round trip makes the server queue every event caused by earlier requests. The loop then
  // drains them, counts only MapNotify and throws away the rest. mapped_ keeps growing across
  // calls.
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      ++mapped_;
    }
  }
  return mapped_;
}

}  // namespace tovira::e2e
