#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace tovira::shell {

// How a page names a native object it made.
using ResourceId = std::uint64_t;

// "a menu", "an image": a kind name with its article, for error texts.
std::string with_article(std::string_view kind);

// A native object that a page holds by id: an image, a menu, a menu item, a
// tray icon. The table of the page that made it owns it.
class Resource {
 public:
  virtual ~Resource() = default;
  // "image", "menu", "menu item", "tray icon": for error texts.
  virtual std::string_view kind_name() const = 0;
  // Objects freed together with this one (a menu's items).
  virtual std::vector<ResourceId> owned() const { return {}; }
  // Called once when the page frees this object, before the table lets go.
  virtual void closing() {}

  ResourceId rid() const { return rid_; }
  // The label of the window whose page made it.
  const std::string& owner() const { return owner_; }

 private:
  friend class PageResources;
  ResourceId rid_ = 0;
  std::string owner_;
};

// Every page's table of native objects. Ids are random and unique among all
// pages, so a page can neither guess another page's ids nor reach them: each
// lookup is made in the caller's own table. UI thread only.
class PageResources {
 public:
  PageResources();
  PageResources(const PageResources&) = delete;
  PageResources& operator=(const PageResources&) = delete;

  // Called after objects were freed, so that whatever shows them lets go.
  void on_freed(std::function<void()> freed) { freed_ = std::move(freed); }

  ResourceId add(std::string_view window, std::shared_ptr<Resource> resource);
  // The object `rid` of `window`'s page; nullptr when it has none.
  std::shared_ptr<Resource> find(std::string_view window, ResourceId rid) const;
  // Like find, as a T, with the error texts web content sees.
  template <class T>
  Result<std::shared_ptr<T>> get(std::string_view window, ResourceId rid) const {
    auto found = find(window, rid);
    if (!found)
      return not_found(rid);
    if (auto typed = std::dynamic_pointer_cast<T>(found))
      return typed;
    return wrong_kind(*found, T::kKindName);
  }
  // Every object of `window`'s page that is a T, in the order they were made.
  template <class T>
  std::vector<std::shared_ptr<T>> all_of(std::string_view window) const {
    std::vector<std::shared_ptr<T>> found;
    for (const auto& resource : page(window)) {
      if (auto typed = std::dynamic_pointer_cast<T>(resource))
        found.push_back(std::move(typed));
    }
    return found;
  }

  // Frees the object and what it owns; an unknown id is an error.
  Status close(std::string_view window, ResourceId rid);
  // The page of `window` is gone: so is everything it made.
  void forget_window(std::string_view window);

  std::size_t size() const { return by_id_.size(); }

 private:
  struct Entry {
    std::string window;
    std::uint64_t order;
    std::shared_ptr<Resource> resource;
  };
  static Error not_found(ResourceId rid);
  static Error wrong_kind(const Resource& found, std::string_view wanted);
  std::vector<std::shared_ptr<Resource>> page(std::string_view window) const;
  // Takes `rid` and what it owns out of the table, closing each.
  void take(ResourceId rid, std::vector<std::shared_ptr<Resource>>& taken);
  void freed();

  std::map<ResourceId, Entry> by_id_;
  std::uint64_t next_order_ = 0;
  std::mt19937_64 random_;
  std::function<void()> freed_;
};

}  // namespace tovira::shell
