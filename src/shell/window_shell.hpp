#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/result.hpp"

namespace tovira::config {
struct GeneratedContext;
}

namespace tovira::shell {

class CommandRouter;
class EventHub;
class ImageDecoder;
class MenuHost;
class PageResources;
class TrayHost;
class WindowHost;

// The native window shell: windows by label, each with one web view and the
// command bridge. Lives on the main thread, which becomes the UI thread.
class WindowShell {
 public:
  WindowShell();
  ~WindowShell();
  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  // Usable before the display is open: jobs posted to the UI thread wait for
  // the event loop. The host outlives every command handler built on it.
  WindowHost& window_host();
  // The listeners of every window's page; lives as long as the shell.
  EventHub& events();
  // The pages' native objects and what shows them; they live as long as
  // the shell.
  PageResources& resources();
  const ImageDecoder& images();
  MenuHost& menus();
  TrayHost& trays();

  // Where a link the user clicks out of the main window goes (the system
  // opener); set before run().
  void hand_links_to(std::function<void(const std::string&)> open_link);

  // Connects to the display. Fails with the reason when there is none.
  Status open_display();

  // How run() ended.
  enum class Ending {
    // The last window closed, or the program was asked to end (SIGTERM,
    // SIGINT, SIGHUP).
    closed,
    // The program already runs in this user session: its main window was
    // brought to the front instead, and nothing was opened or started here.
    handed_to_running_instance,
  };

  // Unless the program already runs in this session (see Ending), creates the
  // configured start-up windows, then calls `started` once, then runs the
  // event loop until the last window has closed or a signal asks it to end.
  // `context` and `router` must outlive the shell. Fails, without running the
  // loop, when a start-up window cannot be created. From then until the shell
  // goes, SIGTERM, SIGINT and SIGHUP ask the program to end (the first one;
  // later ones are taken and dropped) instead of killing it.
  Result<Ending> run(const config::GeneratedContext& context, const CommandRouter& router,
                     const std::function<void()>& started);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovira::shell
