#include "commands/secondary_window.hpp"

#include <utility>

#include "config/app_config.hpp"

namespace tovira::commands {

void open_secondary_window(shell::WindowHost& host, shell::WindowRequest request,
                           std::function<void(Answer)> reply) {
  // The main window holds grants no other window has: a page must not make
  // one under its label, even while the main window is closed.
  if (request.label == config::kMainWindowLabel) {
    reply(Error{std::string("the label \"") + config::kMainWindowLabel +
                "\" belongs to the main window; choose another label"});
    return;
  }
  host.post_to_ui([&host, request = std::move(request), reply = std::move(reply)] {
    if (host.has_window(request.label)) {
      // An open window keeps its title, address and size.
      host.show(request.label);
      host.focus(request.label);
      reply(json_null());
      return;
    }
    auto created = host.create_window(request);
    if (!created) {
      reply(Error{created.error()});
      return;
    }
    reply(json_null());
  });
}

}  // namespace tovira::commands
