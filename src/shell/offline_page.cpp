/*
 * Builds a self-contained offline HTML document from an OfflinePage. Outside text goes through
 * html_escaped into the markup and through script_string into the script, and the retry delay is
 * written as a plain decimal number in both places. The inline script only counts the shown
 * seconds down to zero and, when the button is pressed, sends the window to the address.
 */
#include "shell/offline_page.hpp"

#include "support/json_text.hpp"

namespace tovira::shell {
namespace {

// Replaces the five characters that can end a text node or an attribute value; every other byte,
// including non-ASCII, is copied as is.
std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A JSON string is valid script, but "</script>" inside it would still end
// the element early.
std::string script_string(std::string_view text) {
  std::string json = json_string(text);
  std::string out;
  out.reserve(json.size());
  for (const char c : json) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string offline_page_html(const OfflinePage& page) {
  // Made by std::to_string, this holds only digits and a possible minus sign, so it goes into both
  // HTML and script unescaped.
  const std::string seconds = std::to_string(page.retry_in.count());
  std::string html = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<title>)" + html_escaped(page.product_name) +
                     R"(</title>
<style>
  body { margin: 0; height: 100vh; display: flex; align-items: center; justify-content: center;
         font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif;
         background: #FAFAFA; color: #111; }
  main { max-width: 560px; padding: 36px; text-align: center; background: #fff;
         border: 1px solid #E8E8E8; border-radius: 16px; }
  h1 { margin: 0 0 12px; font-size: 22px; }
  p { margin: 0 0 12px; font-size: 16px; line-height: 1.5; }
  .error { color: #6B6B6B; font-size: 13px; word-break: break-word; }
  button { margin-top: 12px; padding: 12px 28px; font-size: 16px; font-weight: 600;
           border: none; border-radius: 10px; background: #FF5800; color: #fff; cursor: pointer; }
</style></head>
<body><main>
<h1>)" + html_escaped(page.product_name) +
                     R"(</h1>
<p>Cannot reach )" + html_escaped(page.origin) +
                     R"( &mdash; retrying in <span id="seconds">)" + seconds +
                     R"(</span> s</p>
<p class="error">Last error: )" +
                     html_escaped(page.last_error) +
                     R"(</p>
<button id="retry" type="button">Retry now</button>
</main>
<script>
  const address = )" +
                     script_string(page.address) +
                     R"(;
  let left = )" + seconds +
                     R"(;
  const shown = document.getElementById('seconds');
  setInterval(() => { left = Math.max(0, left - 1); shown.textContent = String(left); }, 1000);
  document.getElementById('retry').addEventListener('click', () => { location.href = address; });
</script>
</body></html>
)";
  return html;
}

}  // namespace tovira::shell
