#include "shell/gtk/gtk_window_host.hpp"

#include <gtk/gtk.h>

#include "config/url.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/window_label.hpp"

namespace tovira::shell::gtk {

GtkWindowHost::~GtkWindowHost() = default;

void GtkWindowHost::post_to_ui(std::function<void()> job) {
  post_to_ui_thread(std::move(job));
}

bool GtkWindowHost::has_window(std::string_view label) {
  return windows_.contains(label);
}

void GtkWindowHost::show(std::string_view label) {
  if (const auto found = windows_.find(label); found != windows_.end())
    found->second->show();
}

void GtkWindowHost::focus(std::string_view label) {
  if (const auto found = windows_.find(label); found != windows_.end())
    found->second->focus();
}

std::optional<std::string> GtkWindowHost::title(std::string_view label) {
  if (const auto found = windows_.find(label); found != windows_.end())
    return found->second->title();
  return std::nullopt;
}

void GtkWindowHost::present_main() {
  show(config::kMainWindowLabel);
  focus(config::kMainWindowLabel);
}

void GtkWindowHost::close_all() {
  windows_.clear();
}

void GtkWindowHost::start(const config::AppConfig& config, const CommandRouter& router) {
  config_ = &config;
  bridge_.router = &router;
  bridge_.app_origin = config.app_origin_parts;
  bridge_.product_name = config.product_name;
  bridge_.app_origin_text = config.app_origin;
}

Status GtkWindowHost::create_window(const shell::WindowRequest& request) {
  config::WindowConfig window;
  window.label = request.label;
  window.url = request.url;
  window.title = request.title;
  window.width = request.width;
  window.height = request.height;
  window.min_width = request.min_width;
  window.min_height = request.min_height;
  window.resizable = request.resizable;
  return open(std::move(window));
}

Status GtkWindowHost::create_configured_window(const config::WindowConfig& window) {
  return open(window);
}

Status GtkWindowHost::open(config::WindowConfig settings) {
  if (windows_.contains(settings.label))
    return Error{"a window with label `" + settings.label + "` already exists"};
  if (auto label = check_window_label(settings.label); !label)
    return label;
  auto url = config::resolve_url_reference(config_->app_origin, settings.url);
  if (!url)
    return Error{"invalid url `" + settings.url + "`: " + url.error()};
  settings.url = std::move(url).value();

  const std::string label = settings.label;
  auto window = std::make_unique<WebWindow>(settings, bridge_, [this, label] {
    windows_.erase(label);
    // The program lives as long as one of its windows.
    if (windows_.empty())
      gtk_main_quit();
  });
  windows_.emplace(label, std::move(window));
  return ok_status();
}

}  // namespace tovira::shell::gtk
