#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "calls/argument_reader.hpp"
#include "calls/command_registry.hpp"

namespace tovira::shell {

class EventHub;
class ImageDecoder;
class MenuHost;
class PageResources;
class TrayHost;
class WindowHost;

// What the "image", "menu", "tray" and "resources" groups work on; all of it
// outlives every call routed to their rows.
struct NativeObjects {
  PageResources& resources;
  const ImageDecoder& images;
  MenuHost& menus;
  TrayHost& trays;
  WindowHost& windows;
  EventHub& events;
  std::string product_name;
};

// A command of `group` that answers on the UI thread from its bound arguments.
using UiCommand = std::function<Answer(const calls::ArgumentReader&, const calls::Call&)>;
void add_ui_command(calls::CommandRegistry& registry, std::string_view group, const char* command,
                    UiCommand run);

void register_image_commands(calls::CommandRegistry& registry, const NativeObjects& native);
void register_menu_commands(calls::CommandRegistry& registry, const NativeObjects& native);
void register_tray_commands(calls::CommandRegistry& registry, const NativeObjects& native);
void register_resources_commands(calls::CommandRegistry& registry, const NativeObjects& native);

}  // namespace tovira::shell
