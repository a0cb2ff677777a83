#pragma once

namespace tovira::calls {
class CommandRegistry;
}

namespace tovira::shell {

class WindowHost;

// The "webview" group: each window holds one web view, labelled as it is.
void register_webview_commands(calls::CommandRegistry& registry, WindowHost& windows);

}  // namespace tovira::shell
