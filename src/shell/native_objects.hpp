#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "calls/command_registry.hpp"
#include "shell/ui_command.hpp"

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

void register_image_commands(calls::CommandRegistry& registry, const NativeObjects& native);
void register_menu_commands(calls::CommandRegistry& registry, const NativeObjects& native);
void register_tray_commands(calls::CommandRegistry& registry, const NativeObjects& native);
void register_resources_commands(calls::CommandRegistry& registry, const NativeObjects& native);

}  // namespace tovira::shell
