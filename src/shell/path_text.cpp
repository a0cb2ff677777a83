/*
 * Implements POSIX-style path operations on text. normalize is the core: join and resolve build
 * one string and pass it through normalize or normalize_resolved. dirname, basename and extname
 * rely on the trailing-slash trimming helpers.
 */
#include "shell/path_text.hpp"

#include <ranges>
#include <vector>

namespace tovira::shell::path_text {
namespace {

// `path` without its trailing slashes, but never emptied of a lone root.
std::string_view trim_trailing_slashes(std::string_view path) {
  // The size check keeps a lone "/" and reduces "//" to "/".
  while (path.size() > 1 && path.ends_with('/'))
    path.remove_suffix(1);
  return path;
}

std::string_view last_component(std::string_view path) {
  path = trim_trailing_slashes(path);
  if (path == "/")
    return {};
  // npos + 1 is 0: a path without a slash is its own last component.
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

bool is_absolute(std::string_view path) {
  return path.starts_with('/');
}

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> kept;
  // Trace: relative "a/../../b/" keeps "a", drops it for the first "..", keeps the second ".." and
  // then "b". That gives "../b", plus the trailing slash: "../b/".
  for (const auto piece : std::views::split(path, '/')) {
    const std::string_view part(piece.begin(), piece.end());
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      // Above the root is the root; above a relative start must stay visible.
      if (absolute)
        continue;
    }
    kept.push_back(part);
  }
  std::string normalized = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0)
      normalized += '/';
    normalized += kept[i];
  }
  if (normalized.empty())
    normalized.push_back('.');
  // This also appends to ".", so "./" comes out as "./".
  if (path.ends_with('/') && normalized != "/")
    normalized += '/';
  return normalized;
}

std::string normalize_resolved(std::string_view path) {
  std::string normalized = normalize(path);
  if (normalized.size() > 1 && normalized.ends_with('/'))
    normalized.pop_back();
  return normalized;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty())
      continue;
    if (!joined.empty())
      joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view working_directory) {
  std::string combined;
  // Walks right to left and stops once the result is absolute: {"/x","y","/z","w"} gives "/z/w".
  // Empty parts are skipped.
  for (auto part = parts.rbegin(); part != parts.rend() && !is_absolute(combined); ++part) {
    if (!part->empty())
      combined = combined.empty() ? *part : *part + "/" + combined;
  }
  // Relative or all-empty parts land under the working directory: {"a","b"} with "/h" gives
  // "/h/a/b", and {} gives "/h".
  if (!is_absolute(combined))
    combined = std::string(working_directory) + "/" + combined;
  return normalize_resolved(combined);
}

std::string dirname(std::string_view path) {
  path = trim_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos)
    return ".";
  if (path == "/")
    return "/";
  // The parent loses its own trailing slashes: "/a//b" gives "/a". For "/a" the parent is empty
  // and the answer is "/".
  const auto parent = trim_trailing_slashes(path.substr(0, slash));
  return parent.empty() ? "/" : std::string(parent);
}

std::string basename(std::string_view path, std::string_view ext) {
  std::string_view name = last_component(path);
  // The name must stay non-empty: ".txt" with ext ".txt" stays ".txt", while "file.txt" gives
  // "file".
  if (name.size() > ext.size() && name.ends_with(ext))
    name.remove_suffix(ext.size());
  return std::string(name);
}

std::string extname(std::string_view path) {
  const std::string_view name = last_component(path);
  const auto dot = name.rfind('.');
  // A name of dots only has no first other character: npos, above any dot.
  if (dot == std::string_view::npos || name.find_first_not_of('.') > dot)
    return "";
  // So "a.b.c" gives ".c" and "a." gives ".".
  return std::string(name.substr(dot));
}

}  // namespace tovira::shell::path_text
