#include "shell/tray_icon_name.hpp"

#include <glib.h>

#include "support/glib_handles.hpp"

namespace tovira::shell {

namespace {

constexpr std::size_t kDigestDigits = 64;
// What an over-long name keeps of its escaped id, before "__" and the digest.
constexpr std::size_t kKeptPrefix = kMaxTrayIconName - 2 - kDigestDigits;

bool kept_as_is(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9');
}

}  // namespace

std::string tray_icon_name(std::string_view id) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  // Where the last whole byte ended that still fits the kept prefix.
  std::size_t prefix_end = 0;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (kept_as_is(byte)) {
      name += c;
    } else {
      name += '_';
      name += kHex[byte >> 4];
      name += kHex[byte & 0xf];
    }
    if (name.size() <= kKeptPrefix)
      prefix_end = name.size();
  }
  if (name.size() <= kMaxTrayIconName)
    return name;
  GCharsPtr digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(id.data()), id.size()));
  name.resize(prefix_end);
  return name + "__" + digest.get();
}

}  // namespace tovira::shell
