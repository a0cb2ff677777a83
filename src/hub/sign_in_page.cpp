/*
 * Serves a fixed HTML page that confirms a finished sign-in. The page is a string constant with
 * static storage, so the view it returns never dangles. It can be handed out on every callback
 * without building or copying anything.
 */
#include "hub/sign_in_page.hpp"

namespace tovira::hub {
namespace {

// The raw-string delimiter lets the page keep its quotes, parentheses and CSS braces without
// escaping. It shows a centered card with a check-mark badge. Its button and a 2000 ms timer both
// call window.close().
constexpr std::string_view kPage = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Tovira Workstation - Authenticated</title>
<style>
  body {
    font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif;
    display: flex;
    align-items: center;
    justify-content: center;
    height: 100vh;
    margin: 0;
    background: #FAFAFA;
    color: #111;
  }
  .card {
    background: #fff;
    border: 1px solid #E8E8E8;
    border-radius: 16px;
    padding: 36px;
    text-align: center;
    max-width: 380px;
    box-shadow: 0 4px 20px rgba(0, 0, 0, 0.06);
  }
  .badge {
    width: 52px;
    height: 52px;
    border-radius: 14px;
    background: #FFF5F0;
    border: 1px solid #FFE0D1;
    color: #FF5800;
    display: flex;
    align-items: center;
    justify-content: center;
    margin: 0 auto 16px;
    font-size: 24px;
    font-weight: bold;
  }
  h2 {
    margin: 0 0 8px;
    font-size: 19px;
    font-weight: 700;
  }
  p {
    color: #6B6B6B;
    font-size: 13px;
    line-height: 1.5;
    margin: 0 0 24px;
  }
  button {
    background: #111;
    color: #fff;
    border: none;
    border-radius: 10px;
    padding: 9px 20px;
    font-size: 12px;
    font-weight: 600;
    cursor: pointer;
  }
</style>
</head>
<body>
<div class="card">
  <div class="badge">&#x2713;</div>
  <h2>Signed In Successfully</h2>
  <p>Authentication complete. You can now close this tab and return to <strong>Tovira Workstation</strong>.</p>
  <button onclick="window.close()">Close Window</button>
</div>
<script>setTimeout(function () { window.close(); }, 2000);</script>
</body>
</html>
)html";

}  // namespace

std::string_view sign_in_page_html() {
  // Each call returns the same view of the constant, so callers may keep it for the program's
  // whole run.
  return kPage;
}

}  // namespace tovira::hub
