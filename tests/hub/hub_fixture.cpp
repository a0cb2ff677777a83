#include "hub/hub_fixture.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace tovira::hub::testing {

TemporaryHome::TemporaryHome() {
  if (const char* home = std::getenv("HOME")) {
    saved_home_ = home;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "tovira-home-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
  ::setenv("HOME", path_.c_str(), 1);
}

TemporaryHome::~TemporaryHome() {
  if (saved_home_) {
    ::setenv("HOME", saved_home_->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void HubTest::SetUp() {
  home_.emplace();
  hub_.emplace(limits());
  const auto started = hub_->start(0);
  ASSERT_TRUE(started.ok()) << started.error();
  port_ = started.value().port;
  ASSERT_NE(port_, 0);
}

void HubTest::restart_hub() {
  ASSERT_TRUE(hub_->stop().ok());
  const auto started = hub_->start(0);
  ASSERT_TRUE(started.ok()) << started.error();
  port_ = started.value().port;
}

void HubTest::TearDown() {
  hub_.reset();
  home_.reset();
}

}  // namespace tovira::hub::testing
