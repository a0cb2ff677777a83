/*
 * Converts a portable shortcut into GTK accelerator text. gtk_accelerator cuts the text at each
 * "+" and maps every part but the last to a modifier tag, using the shift case or kModifiers.
 * key_name turns the last part into a GTK key name and says whether that key types a character. A
 * character key is refused unless Control, Alt or Super is among the tags. The tables are
 * constexpr and no function keeps state between calls.
 */
#include "shell/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "support/json_text.hpp"

namespace tovira::shell {

namespace {

// Each byte goes through unsigned char before tolower, because a negative char argument is
// undefined; only single bytes are lowered, so non-ASCII text stays as it is.
std::string lower(std::string_view text) {
  std::string low(text);
  std::transform(low.begin(), low.end(), low.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return low;
}

// Several spellings map to one tag, and the twice-given check works on the tag, so
// "Ctrl+CmdOrCtrl+K" is refused. Shift is not in this table; it is matched on its own in
// gtk_accelerator.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kModifiers{{
    {"cmdorctrl", "<Control>"},
    {"commandorcontrol", "<Control>"},
    {"cmdorcontrol", "<Control>"},
    {"commandorctrl", "<Control>"},
    {"ctrl", "<Control>"},
    {"control", "<Control>"},
    {"cmd", "<Super>"},
    {"command", "<Super>"},
    {"super", "<Super>"},
    {"meta", "<Super>"},
    {"alt", "<Alt>"},
    {"option", "<Alt>"},
}};

// A key that types a character into a text field, unlike Escape or F1.
enum class Types { character, nothing };

struct NamedKey {
  std::string_view name;
  std::string_view gtk;
  Types types;
};

// Names are compared with the lowered key, so every name here must be lowercase. "plus" is also
// reached from a bare "+" key.
constexpr std::array<NamedKey, 33> kNamedKeys{{
    {"plus", "plus", Types::character},
    {"space", "space", Types::character},
    {"tab", "Tab", Types::nothing},
    {"enter", "Return", Types::nothing},
    {"return", "Return", Types::nothing},
    {"backspace", "BackSpace", Types::nothing},
    {"delete", "Delete", Types::nothing},
    {"del", "Delete", Types::nothing},
    {"insert", "Insert", Types::nothing},
    {"escape", "Escape", Types::nothing},
    {"esc", "Escape", Types::nothing},
    {"up", "Up", Types::nothing},
    {"down", "Down", Types::nothing},
    {"left", "Left", Types::nothing},
    {"right", "Right", Types::nothing},
    {"home", "Home", Types::nothing},
    {"end", "End", Types::nothing},
    {"pageup", "Page_Up", Types::nothing},
    {"pagedown", "Page_Down", Types::nothing},
    {"-", "minus", Types::character},
    {"=", "equal", Types::character},
    {",", "comma", Types::character},
    {".", "period", Types::character},
    {"/", "slash", Types::character},
    {";", "semicolon", Types::character},
    {"'", "apostrophe", Types::character},
    {"[", "bracketleft", Types::character},
    {"]", "bracketright", Types::character},
    {"\\", "backslash", Types::character},
    {"`", "grave", Types::character},
    {"arrowup", "Up", Types::nothing},
    {"arrowdown", "Down", Types::nothing},
    {"numlock", "Num_Lock", Types::nothing},
}};

struct Key {
  std::string gtk;
  Types types;
};

// Tries three things in order: a single letter or digit is kept lowered, then the named table is
// searched, then F1 to F24. For example "F5" becomes "f5", passes the digit test, and yields "F5".
// "f0" and "f25" fall through to nothing, and a lone "f" is caught by the first case.
std::optional<Key> key_name(std::string_view key) {
  const std::string low = lower(key);
  if (low.size() == 1 && std::isalnum(static_cast<unsigned char>(low[0])))
    return Key{low, Types::character};
  for (const auto& named : kNamedKeys) {
    if (named.name == low)
      return Key{std::string(named.gtk), named.types};
  }
  if (low.size() >= 2 && low.size() <= 3 && low[0] == 'f' &&
      std::all_of(low.begin() + 1, low.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // At most two digits follow the 'f', so stoi cannot overflow here.
    const int number = std::stoi(low.substr(1));
    if (number >= 1 && number <= 24)
      return Key{"F" + std::to_string(number), Types::nothing};
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> gtk_accelerator(std::string_view portable) {
  const auto invalid = [&](const std::string& reason) {
    return Error{"invalid accelerator " + json_string(portable) + ": " + reason};
  };
  // Split on "+"; a "+" right after another one is the key itself ("Ctrl++").
  std::vector<std::string_view> parts;
  // Tracing "Ctrl++": the first "+" is at 4, so "Ctrl" is taken. At start 5 the "+" sits at start
  // and is the last character, so it becomes the key. "Ctrl+" leaves an empty last part, and an
  // empty input also gives one empty part; both end up as "no key".
  std::size_t start = 0;
  while (start <= portable.size()) {
    std::size_t plus = portable.find('+', start);
    if (plus == start && plus + 1 == portable.size())
      plus = std::string_view::npos;
    if (plus == std::string_view::npos) {
      parts.push_back(portable.substr(start));
      break;
    }
    parts.push_back(portable.substr(start, plus - start));
    start = plus + 1;
  }
  if (parts.empty() || parts.back().empty())
    return invalid("no key");
  std::string modifiers;
  // Every part except the last is a modifier. An empty part from "a++b" gets no tag and is refused
  // as an unknown modifier.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = lower(parts[i]);
    std::string_view gtk;
    if (name == "shift")
      gtk = "<Shift>";
    for (const auto& [portable_name, gtk_name] : kModifiers) {
      if (portable_name == name)
        gtk = gtk_name;
    }
    if (gtk.empty())
      return invalid("unknown modifier " + json_string(parts[i]));
    // The tags do not contain one another, so a substring search matches only a tag that was
    // really given.
    if (modifiers.find(gtk) != std::string::npos)
      return invalid("modifier " + json_string(parts[i]) + " given twice");
    modifiers += gtk;
  }
  const auto key = key_name(parts.back() == "+" ? std::string_view("plus") : parts.back());
  if (!key)
    return invalid("unknown key " + json_string(parts.back()));
  // Shift alone still types: such a shortcut would take those keys from
  // every text field of the window.
  if (key->types == Types::character && modifiers.find("<Control>") == std::string::npos &&
      modifiers.find("<Alt>") == std::string::npos &&
      modifiers.find("<Super>") == std::string::npos)
    return invalid("a key that types a character needs Ctrl, Alt or Super");
  // Tags keep the order they were given in, followed by the key: "CmdOrCtrl+Shift+P" gives
  // "<Control><Shift>p".
  return modifiers + key->gtk;
}

}  // namespace tovira::shell
