#pragma once

#include <span>
#include <string>
#include <string_view>

// POSIX path arithmetic on text alone: nothing here looks at the file system,
// so the answers are the same whether or not the paths exist.
namespace tovira::shell::path_text {

bool is_absolute(std::string_view path);

// Collapses repeated slashes, "." and "..", keeping a leading "/". A relative
// path that climbs above its start keeps its leading ".."; a path that
// normalizes to nothing is "."; one trailing "/" survives when there was one.
std::string normalize(std::string_view path);

// `normalize` without the trailing slash it may keep ("/" stays "/"): the
// form of every directory the path group hands out.
std::string normalize_resolved(std::string_view path);

// The non-empty parts joined with "/" and normalized; "." when all are empty.
std::string join(std::span<const std::string> parts);

// The parts taken right to left until one is absolute, behind
// `working_directory` when none is, normalized without a trailing slash.
std::string resolve(std::span<const std::string> parts, std::string_view working_directory);

// As POSIX dirname: "/a/b/" gives "/a", "a" gives ".", "/" gives "/".
std::string dirname(std::string_view path);

// The last component, trailing slashes ignored ("/" has none: ""). `ext` is
// removed when the name ends with it and is longer than it.
std::string basename(std::string_view path, std::string_view ext = {});

// From the last "." of the last component to its end; "" when no character
// other than a dot comes before that dot (".bashrc", "..").
std::string extname(std::string_view path);

}  // namespace tovira::shell::path_text
