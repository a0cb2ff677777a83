/*
 * Builds the table of command rows keyed by exact name, and wraps functions that return an Answer
 * into handlers that always reply. answering turns any exception into an Error, so each wrapped
 * call still gets one reply. add rejects a repeated name, and find looks names up without copying
 * them.
 */
#include "calls/command_registry.hpp"

#include <nlohmann/json.hpp>
#include <exception>
#include <stdexcept>

namespace tovira::calls {

Handler answering(std::function<Answer(const Call&)> run) {
  return [run = std::move(run)](Call call) {
    // The try covers only run, so an exception thrown by reply itself is not caught here and does
    // not lead to a second answer.
    Answer answer = [&]() -> Answer {
      try {
        return run(call);
      } catch (const std::exception& failure) {
        return Error{std::string("internal error: ") + failure.what()};
      } catch (...) {
        return Error{"internal error"};
      }
    }();
    call.reply(std::move(answer));
  };
}

void CommandRegistry::add(CommandRow row) {
  std::string name = row.name;
  if (!rows_.emplace(std::move(name), std::move(row)).second) {
    throw std::logic_error("command registered twice");
  }
}

const CommandRow* CommandRegistry::find(std::string_view name) const {
  const auto found = rows_.find(name);
  return found == rows_.end() ? nullptr : &found->second;
}

std::vector<std::string_view> CommandRegistry::names() const {
  std::vector<std::string_view> names;
  names.reserve(rows_.size());
  for (const auto& [name, row] : rows_) {
    names.push_back(name);
  }
  return names;
}

std::string group_command_name(std::string_view group, std::string_view command) {
  std::string name(kGroupPrefix);
  // For example, group "sql" and command "load" give "plugin:sql|load".
  name.append(group).append("|").append(command);
  return name;
}

}  // namespace tovira::calls
