#include "commands/secondary_window.hpp"

#include <utility>

namespace tovira::commands {

void open_secondary_window(WindowHost& host, WindowSpec spec, std::function<void(Answer)> reply) {
  host.post_to_ui([&host, spec = std::move(spec), reply = std::move(reply)] {
    if (host.has_window(spec.label)) {
      // An open window keeps its title, address and size.
      host.show(spec.label);
      host.focus(spec.label);
      reply(json_null());
      return;
    }
    auto created = host.create_window(spec);
    if (!created) {
      reply(Error{created.error()});
      return;
    }
    reply(json_null());
  });
}

}  // namespace tovira::commands
