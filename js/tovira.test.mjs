// Runs tovira.js against a recording stand-in for window.__TOVIRA_IPC__:
// every wrapper must send the command name and arguments the shell expects,
// and the event helpers must pair their callbacks and listeners.
//   node --test js/tovira.test.mjs
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { afterEach, test } from "node:test";
import { fileURLToPath } from "node:url";

import * as tovira from "./tovira.js";

// The command names tovira.d.ts declares; the module must use no other.
const COMMANDS = new Set([
  "print_raw_lan", "check_printer_online", "kick_cash_drawer_lan", "open_external_url",
  "open_secondary_window", "start_embedded_hub", "stop_embedded_hub", "get_embedded_hub_status",
  "check_desktop_auth_session", "clear_desktop_auth_session",
  ...["load", "select", "close"].map((c) => `plugin:sql|${c}`),
  ...["name", "version", "identifier", "shell_version", "bundle_type", "supports_multiple_windows",
    "register_listener", "remove_listener"].map((c) => `plugin:app|${c}`),
  ...["resolve_directory", "resolve", "normalize", "join", "dirname", "basename", "extname",
    "is_absolute"].map((c) => `plugin:path|${c}`),
  ...["title", "inner_size", "outer_size", "inner_position", "outer_position", "scale_factor",
    "is_maximized", "is_minimized", "is_fullscreen", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top",
    "theme", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
    "cursor_position", "get_all_windows", "internal_toggle_maximize", "activity_name",
    "scene_identifier"].map((c) => `plugin:window|${c}`),
  ...["get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"].map(
    (c) => `plugin:webview|${c}`),
  ...["listen", "unlisten", "emit", "emit_to"].map((c) => `plugin:event|${c}`),
  ...["new", "from_bytes", "from_path", "rgba", "size"].map((c) => `plugin:image|${c}`),
  ...["new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
    "text", "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked", "set_accelerator",
    "set_icon", "set_as_app_menu", "set_as_window_menu", "popup", "set_as_help_menu_for_nsapp",
    "set_as_windows_menu_for_nsapp"].map((c) => `plugin:menu|${c}`),
  ...["new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template",
    "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
    "set_title", "set_tooltip", "set_visible"].map((c) => `plugin:tray|${c}`),
  "plugin:resources|close",
]);

// Answers every call with `answer(command, args)` (a value, or a thrown string
// for a rejection), and records calls and callbacks.
function fakeBridge(answer = () => null) {
  const calls = [];
  const callbacks = new Map();
  let nextId = 100;
  const ipc = {
    calls,
    callbacks,
    invoke(command, args) {
      calls.push({ command, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      try {
        return Promise.resolve(answer(command, args));
      } catch (reason) {
        return Promise.reject(reason);
      }
    },
    transformCallback(callback, once = false) {
      const id = nextId++;
      callbacks.set(id, { callback, once });
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    // What the native side does for an event: call the handler by its id.
    deliver(id, message) {
      const entry = callbacks.get(id);
      if (!entry) return false;
      if (entry.once) callbacks.delete(id);
      entry.callback(message);
      return true;
    },
  };
  globalThis.__TOVIRA_IPC__ = ipc;
  return ipc;
}

afterEach(() => {
  delete globalThis.__TOVIRA_IPC__;
});

// Debian 12's Node (18) knows a .js file for an ES module only by the
// "type" of its package.json. Newer Nodes guess from the syntax and would hide
// a missing one, so the guess is turned off where there is one.
test("node reads tovira.js as an ES module by its package type alone", () => {
  const guess = "--no-experimental-detect-module";
  const flags = process.allowedNodeEnvironmentFlags.has(guess) ? [guess] : [];
  const file = fileURLToPath(new URL("./tovira.js", import.meta.url));
  const check = spawnSync(process.execPath, [...flags, "--check", file], { encoding: "utf8" });
  assert.equal(check.status, 0, check.stderr);
});

test("outside the shell every call rejects with BridgeUnavailableError", async () => {
  assert.equal(tovira.hasBridge(), false);
  for (const [attempt, command] of [
    [() => tovira.invoke("get_embedded_hub_status"), "get_embedded_hub_status"],
    [() => tovira.getEmbeddedHubStatus(), "get_embedded_hub_status"],
    [() => tovira.Database.load("sqlite:x.db"), "plugin:sql|load"],
    [() => tovira.listen("devapp:ping", () => {}), "plugin:event|listen"],
    [() => tovira.app.onQuitRequested(() => {}), "plugin:app|register_listener"],
    [() => tovira.windowQueries.title(), "plugin:window|title"],
  ]) {
    await assert.rejects(attempt(), (error) => {
      assert.ok(error instanceof tovira.BridgeUnavailableError);
      assert.ok(error instanceof tovira.ToviraError);
      assert.equal(error.name, "BridgeUnavailableError");
      assert.equal(error.code, "bridge");
      assert.equal(error.command, command);
      assert.match(error.message, /__TOVIRA_IPC__/);
      return true;
    });
  }
});

test("a shell without event support rejects listen clearly", async () => {
  globalThis.__TOVIRA_IPC__ = { invoke: async () => null };
  await assert.rejects(tovira.listen("a", () => {}), (error) => {
    assert.ok(error instanceof tovira.BridgeUnavailableError);
    assert.match(error.message, /transformCallback/);
    return true;
  });
});

test("wrappers send the command names and arguments the shell expects", async () => {
  const ipc = fakeBridge();
  const w = tovira.currentWindow("expo");
  const cases = [
    [() => tovira.printRawLan({ printerIp: "10.0.0.9", port: 9100, data: [27, 64] }),
      "print_raw_lan", { printerIp: "10.0.0.9", port: 9100, data: [27, 64] }],
    [() => tovira.printRawLan({ printerIp: "10.0.0.9", data: new Uint8Array([1, 2, 255]) }),
      "print_raw_lan", { printerIp: "10.0.0.9", data: [1, 2, 255] }],
    [() => tovira.printRawLan({ printerIp: "h", data: new Uint8Array([9, 1, 2, 3]).subarray(1, 3) }),
      "print_raw_lan", { printerIp: "h", data: [1, 2] }],
    [() => tovira.printRawLan({ printerIp: "h", data: new Uint8Array([7]).buffer }), "print_raw_lan", { printerIp: "h", data: [7] }],
    [() => tovira.checkPrinterOnline({ printerIp: "h", port: null }), "check_printer_online", { printerIp: "h", port: null }],
    [() => tovira.kickCashDrawerLan({ printerIp: "h", pin: 5 }), "kick_cash_drawer_lan", { printerIp: "h", pin: 5 }],
    [() => tovira.openExternalUrl("https://a.example/"), "open_external_url", { url: "https://a.example/" }],
    [() => tovira.openSecondaryWindow({ label: "expo", title: "Expo", url: "/expo" }),
      "open_secondary_window", { label: "expo", title: "Expo", url: "/expo" }],
    [() => tovira.startEmbeddedHub({ port: 4040 }), "start_embedded_hub", { port: 4040 }],
    [() => tovira.startEmbeddedHub(), "start_embedded_hub", {}],
    [() => tovira.stopEmbeddedHub(), "stop_embedded_hub", {}],
    [() => tovira.getEmbeddedHubStatus(), "get_embedded_hub_status", {}],
    [() => tovira.checkDesktopAuthSession(), "check_desktop_auth_session", {}],
    [() => tovira.clearDesktopAuthSession(), "clear_desktop_auth_session", {}],
    [() => tovira.Database.load("sqlite:a.db", { autoCreate: true }), "plugin:sql|load", { db: "sqlite:a.db", options: { autoCreate: true } }],
    [() => new tovira.Database("sqlite:a.db").select("SELECT ?", [1]), "plugin:sql|select", { db: "sqlite:a.db", query: "SELECT ?", values: [1] }],
    [() => new tovira.Database("sqlite:a.db").select("SELECT 1"), "plugin:sql|select", { db: "sqlite:a.db", query: "SELECT 1", values: [] }],
    [() => new tovira.Database("sqlite:a.db").close(), "plugin:sql|close", { db: "sqlite:a.db" }],
    [() => tovira.emit("devapp:ping", { n: 1 }), "plugin:event|emit", { event: "devapp:ping", payload: { n: 1 } }],
    [() => tovira.emitTo("expo", "devapp:ping", 2), "plugin:event|emit_to", { target: "expo", event: "devapp:ping", payload: 2 }],
    [() => tovira.app.name(), "plugin:app|name", undefined],
    [() => tovira.app.shellVersion(), "plugin:app|shell_version", undefined],
    [() => tovira.app.bundleType(), "plugin:app|bundle_type", undefined],
    [() => tovira.app.supportsMultipleWindows(), "plugin:app|supports_multiple_windows", undefined],
    [() => tovira.path.resolveDirectory("appData"), "plugin:path|resolve_directory", { directory: "appData" }],
    [() => tovira.path.resolveDirectory("appLog", "a.log"), "plugin:path|resolve_directory", { directory: "appLog", path: "a.log" }],
    [() => tovira.path.resolve("/a", "b"), "plugin:path|resolve", { paths: ["/a", "b"] }],
    [() => tovira.path.join("a", "b", "c"), "plugin:path|join", { paths: ["a", "b", "c"] }],
    [() => tovira.path.normalize("a/../b"), "plugin:path|normalize", { path: "a/../b" }],
    [() => tovira.path.dirname("/a/b"), "plugin:path|dirname", { path: "/a/b" }],
    [() => tovira.path.basename("/a/b.db", ".db"), "plugin:path|basename", { path: "/a/b.db", ext: ".db" }],
    [() => tovira.path.basename("/a/b.db"), "plugin:path|basename", { path: "/a/b.db" }],
    [() => tovira.path.extname("b.db"), "plugin:path|extname", { path: "b.db" }],
    [() => tovira.path.isAbsolute("/a"), "plugin:path|is_absolute", { path: "/a" }],
    [() => tovira.windowQueries.title(), "plugin:window|title", {}],
    [() => w.title(), "plugin:window|title", { label: "expo" }],
    [() => w.isAlwaysOnTop(), "plugin:window|is_always_on_top", { label: "expo" }],
    [() => w.monitorFromPoint(3, 4), "plugin:window|monitor_from_point", { label: "expo", x: 3, y: 4 }],
    [() => tovira.windowQueries.monitorFromPoint(3, 4), "plugin:window|monitor_from_point", { x: 3, y: 4 }],
    [() => w.internalToggleMaximize(), "plugin:window|internal_toggle_maximize", { label: "expo" }],
    [() => tovira.webview.getAllWebviews(), "plugin:webview|get_all_webviews", undefined],
    [() => tovira.webview.webviewPosition("main"), "plugin:webview|webview_position", { label: "main" }],
    [() => tovira.webview.webviewSize(), "plugin:webview|webview_size", {}],
    [() => tovira.webview.internalToggleDevtools(), "plugin:webview|internal_toggle_devtools", undefined],
    [() => tovira.image.create(new Uint8Array([1, 2, 3, 4]), 1, 1), "plugin:image|new", { rgba: [1, 2, 3, 4], width: 1, height: 1 }],
    [() => tovira.image.fromBytes(new Uint8Array([137, 80]).buffer), "plugin:image|from_bytes", { bytes: [137, 80] }],
    [() => tovira.image.fromPath("/a.png"), "plugin:image|from_path", { path: "/a.png" }],
    [() => tovira.menu.create(), "plugin:menu|new", {}],
    [() => tovira.menu.create([{ text: "A" }]), "plugin:menu|new", { items: [{ text: "A" }] }],
    [() => tovira.menu.insert(7, { text: "B" }), "plugin:menu|insert", { rid: 7, items: { text: "B" } }],
    [() => tovira.menu.insert(7, [3], 0), "plugin:menu|insert", { rid: 7, items: [3], position: 0 }],
    [() => tovira.menu.setAsWindowMenu(7), "plugin:menu|set_as_window_menu", { rid: 7 }],
    [() => tovira.menu.setAsWindowMenu(null, "expo"), "plugin:menu|set_as_window_menu", { rid: null, window: "expo" }],
    [() => tovira.menu.popup(7, { at: { x: 1, y: 2 } }), "plugin:menu|popup", { rid: 7, at: { x: 1, y: 2 } }],
    [() => tovira.menu.setAccelerator(7, null), "plugin:menu|set_accelerator", { rid: 7, accelerator: null }],
    [() => tovira.tray.create({ id: "k", menu: 7 }), "plugin:tray|new", { id: "k", menu: 7 }],
    [() => tovira.tray.setMenu(9, 7), "plugin:tray|set_menu", { rid: 9, menu: 7 }],
    [() => tovira.tray.setShowMenuOnLeftClick(9, false), "plugin:tray|set_show_menu_on_left_click", { rid: 9, onLeft: false }],
    [() => tovira.tray.setTempDirPath(9, "/tmp/t"), "plugin:tray|set_temp_dir_path", { rid: 9, path: "/tmp/t" }],
    [() => tovira.resources.close(9), "plugin:resources|close", { rid: 9 }],
  ];
  for (const [run, command, args] of cases) {
    ipc.calls.length = 0;
    await run();
    assert.deepEqual(ipc.calls, [{ command, args }], command);
  }
});

test("every window query method maps to its own window command", async () => {
  const ipc = fakeBridge();
  const queries = tovira.currentWindow("main");
  const methods = Object.keys(queries).filter((k) => typeof queries[k] === "function");
  assert.equal(methods.length, 28);
  for (const method of methods) {
    ipc.calls.length = 0;
    await queries[method](1, 2);
    const snake = method.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);
    assert.equal(ipc.calls[0].command, `plugin:window|${snake}`);
  }
  assert.equal(queries.label, "main");
  assert.equal(tovira.windowQueries.label, undefined);
});

test("the module uses only declared command names", async () => {
  const ipc = fakeBridge(() => 1);
  const groups = [tovira.app, tovira.path, tovira.webview, tovira.currentWindow("x"), tovira.image,
    tovira.menu, tovira.tray, tovira.resources];
  for (const group of groups) {
    for (const fn of Object.values(group)) {
      if (typeof fn !== "function") continue;
      const result = fn("a", () => {});
      if (result && typeof result.then === "function") await result.catch(() => {});
    }
  }
  assert.ok(ipc.calls.length > 40);
  for (const { command } of ipc.calls) assert.ok(COMMANDS.has(command), command);
  assert.equal(COMMANDS.size, 105);
});

test("answers pass through unchanged and rejections keep the shell's text", async () => {
  fakeBridge((command) => {
    if (command === "print_raw_lan") throw "Could not connect to printer at 10.0.0.9:9100: connection timed out";
    if (command === "plugin:sql|load") return "sqlite:a.db";
    if (command === "get_embedded_hub_status") return { is_running: true, port: 4040 };
    return null;
  });
  await assert.rejects(tovira.printRawLan({ printerIp: "10.0.0.9", data: [] }), (reason) => {
    assert.ok(reason instanceof tovira.ToviraError);
    assert.ok(reason instanceof Error);
    assert.equal(reason.name, "ToviraError");
    assert.equal(reason.message, "Could not connect to printer at 10.0.0.9:9100: connection timed out");
    assert.equal(reason.command, "print_raw_lan");
    assert.equal(reason.code, "printer_unreachable");
    return true;
  });
  assert.deepEqual(await tovira.getEmbeddedHubStatus(), { is_running: true, port: 4040 });
  assert.equal(await tovira.openExternalUrl("x"), undefined);
  const db = await tovira.Database.load("sqlite:a.db");
  assert.ok(db instanceof tovira.Database);
  assert.equal(db.path, "sqlite:a.db");
  assert.equal(tovira.hasBridge(), true);
});

// Texts as the shell writes them, each with the code a caller switches on.
const ERROR_CODES = [
  ["Command plugin:sql|execute not allowed by ACL", "not_allowed"],
  ["Command Print_raw_lan not found", "not_found"],
  ["invalid args `port` for command `print_raw_lan`: expected an integer from 0 to 65535, found the boolean true", "invalid_args"],
  ["invalid args `directory` for command `resolve_directory`: unknown directory \"foo\"", "invalid_args"],
  ["Could not connect to printer at 10.0.0.9:9100: Connection refused", "printer_unreachable"],
  ["Could not connect to printer at 10.0.0.9:9100: connection timed out", "printer_unreachable"],
  ["Failed to write bytes to printer: send timed out", "printer_timeout"],
  ["Write timeout error: Bad file descriptor", "printer_timeout"],
  ["Failed to write bytes to printer: Connection reset by peer", "printer_write"],
  ["Invalid printer address 10.0.0.300:9100: invalid socket address syntax", "printer_address"],
  ["Invalid IP: invalid socket address syntax", "printer_address"],
  ["database sqlite:kds.db not loaded", "database_not_loaded"],
  ["error returned from database: (code: 1) no such table: menu", "database_error"],
  ["error returned from database: (code: 2067) UNIQUE constraint failed:\nmenu.id", "database_error"],
  ['window "expo" not found', "window_not_found"],
  ['window "a\\"b" not found', "window_not_found"],
  ["resource id 42 not found", "resource_not_found"],
  ["the IPC call's arguments were not valid JSON", "bridge"],
  ["the IPC call's arguments nest deeper than 512 levels", "bridge"],
  ["the IPC call was not answered", "bridge"],
  ["the IPC call was malformed", "bridge"],
  ["the IPC call failed: std::bad_alloc", "bridge"],
  // Near misses of the texts above, and everything else.
  ["resource id 42 is a menu, not an image", "other"],
  ['webview "expo" not found', "other"],
  ['tray icon "kitchen" not found', "other"],
  ["database sqlite:kds.db does not exist", "other"],
  ["error communicating with database: disk I/O error", "other"],
  ["not supported on this platform", "other"],
  ["internal error", "other"],
  ['invalid event name "bad name!": use letters, digits and - / : _ only', "other"],
  ["", "other"],
];

test("a rejection's code names the kind of its text", async () => {
  let text = "";
  fakeBridge(() => {
    throw text;
  });
  for (const [message, code] of ERROR_CODES) {
    text = message;
    await assert.rejects(tovira.invoke("plugin:window|title", { label: "expo" }), (reason) => {
      assert.ok(reason instanceof tovira.ToviraError, message);
      assert.deepEqual(
        { message: reason.message, code: reason.code, command: reason.command },
        { message, code, command: "plugin:window|title" },
      );
      return true;
    });
  }
});

test("a bridge that fails with an exception still rejects with a ToviraError", async () => {
  for (const fail of [
    (ipc) => {
      ipc.invoke = () => {
        throw new TypeError("Do not know how to serialize a BigInt");
      };
    },
    (ipc) => {
      ipc.invoke = () => Promise.reject(new TypeError("Do not know how to serialize a BigInt"));
    },
  ]) {
    fail(fakeBridge());
    await assert.rejects(tovira.emit("devapp:ping", 1n), {
      name: "ToviraError",
      message: "Do not know how to serialize a BigInt",
      command: "plugin:event|emit",
      code: "other",
    });
  }
});

test("listen pairs a callback with a listener and unlisten removes both once", async () => {
  const ipc = fakeBridge((command) => (command === "plugin:event|listen" ? 7 : null));
  const seen = [];
  const unlisten = await tovira.listen("window:resized", (message) => seen.push(message), { target: "main" });
  const [listenCall] = ipc.calls;
  assert.equal(listenCall.command, "plugin:event|listen");
  assert.equal(listenCall.args.event, "window:resized");
  assert.equal(listenCall.args.target, "main");
  const handlerId = listenCall.args.handler;
  assert.equal(ipc.callbacks.get(handlerId).once, false);

  const message = { event: "window:resized", id: 7, payload: { width: 800, height: 600 } };
  ipc.deliver(handlerId, message);
  ipc.deliver(handlerId, message);
  assert.deepEqual(seen, [message, message]);

  await unlisten();
  await unlisten();
  assert.equal(ipc.callbacks.has(handlerId), false);
  const unlistens = ipc.calls.filter((c) => c.command === "plugin:event|unlisten");
  assert.deepEqual(unlistens, [{ command: "plugin:event|unlisten", args: { event: "window:resized", eventId: 7 } }]);
});

test("listen without a target sends none", async () => {
  const ipc = fakeBridge(() => 1);
  await tovira.listen("devapp:ping", () => {});
  assert.deepEqual(Object.keys(ipc.calls[0].args).sort(), ["event", "handler"]);
});

test("a refused listen leaves no callback behind", async () => {
  const ipc = fakeBridge(() => {
    throw "Command plugin:event|listen not allowed by ACL";
  });
  await assert.rejects(tovira.listen("x", () => {}), {
    name: "ToviraError",
    message: "Command plugin:event|listen not allowed by ACL",
    command: "plugin:event|listen",
    code: "not_allowed",
  });
  assert.equal(ipc.callbacks.size, 0);
});

test("once runs its handler for the first message only and removes the listener", async () => {
  const ipc = fakeBridge((command) => (command === "plugin:event|listen" ? 3 : null));
  const seen = [];
  await tovira.once("devapp:ping", (message) => seen.push(message.payload));
  const handlerId = ipc.calls[0].args.handler;
  ipc.deliver(handlerId, { event: "devapp:ping", id: 3, payload: 1 });
  ipc.deliver(handlerId, { event: "devapp:ping", id: 3, payload: 2 });
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(seen, [1]);
  assert.equal(ipc.callbacks.size, 0);
  assert.deepEqual(ipc.calls.filter((c) => c.command === "plugin:event|unlisten").map((c) => c.args), [{ event: "devapp:ping", eventId: 3 }]);
});

test("a throwing handler does not break the delivery", async () => {
  const ipc = fakeBridge(() => 1);
  await tovira.listen("x", () => {
    throw new Error("handler bug");
  });
  // The error is rethrown from a later task, where the page reports it as
  // uncaught; capture that task here instead.
  const reported = [];
  const original = globalThis.queueMicrotask;
  globalThis.queueMicrotask = (job) => reported.push(job);
  try {
    assert.doesNotThrow(() => ipc.deliver(ipc.calls[0].args.handler, { event: "x", id: 1, payload: null }));
  } finally {
    globalThis.queueMicrotask = original;
  }
  assert.equal(reported.length, 1);
  assert.throws(reported[0], /handler bug/);
});

test("app listeners use register_listener and remove_listener", async () => {
  const ipc = fakeBridge((command) => (command === "plugin:app|register_listener" ? 11 : null));
  const seen = [];
  const off = await tovira.app.onThemeChanged((message) => seen.push(message.payload));
  const { handler } = ipc.calls[0].args;
  assert.deepEqual(ipc.calls[0], { command: "plugin:app|register_listener", args: { event: "theme-changed", handler } });
  ipc.deliver(handler, { event: "theme-changed", id: 11, payload: "dark" });
  assert.deepEqual(seen, ["dark"]);
  await off();
  assert.deepEqual(ipc.calls[1], { command: "plugin:app|remove_listener", args: { event: "theme-changed", id: 11 } });
  assert.equal(ipc.callbacks.size, 0);
  await tovira.app.onQuitRequested(() => {});
  assert.equal(ipc.calls[2].args.event, "quit-requested");
});
