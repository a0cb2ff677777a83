/*
 * Keeps every page's native objects in one map keyed by a random id, each entry tagged with the
 * label of the window that made it and a creation counter. add stamps the id and owner onto the
 * resource. find and page filter by window, so a lookup with another window's label misses. close
 * and forget_window move objects out of the map and call closing on each. They drop the objects
 * only once the map is updated, then run the on_freed callback.
 */
#include "shell/resource_table.hpp"

#include <algorithm>

namespace tovira::shell {

namespace {
// Ids stay exact in a JavaScript number.
constexpr ResourceId kIdMask = (ResourceId{1} << 53) - 1;
}  // namespace

// Only a lowercase vowel as the first byte counts: "image" gives "an image", but "Image" gives "a
// Image".
std::string with_article(std::string_view kind) {
  const bool vowel =
      !kind.empty() && std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(kind);
}

// Seeded once from random_device; ids come from this one generator for every page.
PageResources::PageResources() : random_(std::random_device{}()) {}

ResourceId PageResources::add(std::string_view window, std::shared_ptr<Resource> resource) {
  ResourceId rid = 0;
  // Draws again until the masked id is nonzero and not in use, so zero is never handed out and no
  // two entries share an id.
  do
    rid = random_() & kIdMask;
  while (rid == 0 || by_id_.contains(rid));
  resource->rid_ = rid;
  resource->owner_ = std::string(window);
  // next_order_ only grows, so page() can restore creation order even though the map itself is
  // ordered by random id.
  by_id_.emplace(rid, Entry{std::string(window), next_order_++, std::move(resource)});
  return rid;
}

std::shared_ptr<Resource> PageResources::find(std::string_view window, ResourceId rid) const {
  const auto found = by_id_.find(rid);
  // An id owned by another window answers exactly like an unknown one.
  if (found == by_id_.end() || found->second.window != window)
    return nullptr;
  return found->second.resource;
}

Error PageResources::not_found(ResourceId rid) {
  return Error{"resource id " + std::to_string(rid) + " not found"};
}

Error PageResources::wrong_kind(const Resource& found, std::string_view wanted) {
  return Error{"resource id " + std::to_string(found.rid()) + " is " +
               with_article(found.kind_name()) + ", not " + with_article(wanted)};
}

std::vector<std::shared_ptr<Resource>> PageResources::page(std::string_view window) const {
  std::vector<const Entry*> entries;
  for (const auto& [rid, entry] : by_id_) {
    if (entry.window == window)
      entries.push_back(&entry);
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry* a, const Entry* b) { return a->order < b->order; });
  std::vector<std::shared_ptr<Resource>> resources;
  for (const Entry* entry : entries)
    resources.push_back(entry->resource);
  return resources;
}

void PageResources::take(ResourceId rid, std::vector<std::shared_ptr<Resource>>& taken) {
  const auto found = by_id_.find(rid);
  if (found == by_id_.end())
    return;
  // The entry is erased before the owned ids are followed, so an owned list naming this id again,
  // or one id twice, finds nothing and is skipped. Children land in taken before their owner.
  auto resource = std::move(found->second.resource);
  by_id_.erase(found);
  for (const ResourceId child : resource->owned())
    take(child, taken);
  resource->closing();
  taken.push_back(std::move(resource));
}

Status PageResources::close(std::string_view window, ResourceId rid) {
  if (!find(window, rid))
    return not_found(rid);
  std::vector<std::shared_ptr<Resource>> taken;
  take(rid, taken);
  // Released here, after the table is consistent again: a destructor may
  // reach back into it.
  taken.clear();
  freed();
  return ok_status();
}

void PageResources::forget_window(std::string_view window) {
  std::vector<std::shared_ptr<Resource>> taken;
  // Only entries tagged with this window go; owned() lists are not followed here, and closing runs
  // in id order.
  for (auto it = by_id_.begin(); it != by_id_.end();) {
    if (it->second.window == window) {
      it->second.resource->closing();
      taken.push_back(std::move(it->second.resource));
      it = by_id_.erase(it);
    } else {
      ++it;
    }
  }
  // on_freed runs only when something was removed; close runs it on every success.
  if (taken.empty())
    return;
  taken.clear();
  freed();
}

void PageResources::freed() {
  if (freed_)
    freed_();
}

}  // namespace tovira::shell
