// Page-side access to the Tovira workstation shell: typed wrappers over
// window.__TOVIRA_IPC__. One ES module, loaded as it is (no build step).
//
// Every rejection is a ToviraError: its message is the shell's own error text,
// unchanged, so callers can match it; `code` names the kind of failure and
// `command` the command that failed. A page outside the shell gets the
// subclass BridgeUnavailableError.

const MISSING_BRIDGE = "Not running inside the Tovira workstation shell: window.__TOVIRA_IPC__ is missing";
const MISSING_EVENTS =
  "The Tovira workstation shell bridge has no event support " +
  "(window.__TOVIRA_IPC__.transformCallback is missing)";

// The kinds of failure by the shell's wording. The first match wins: a send
// that timed out is a time-out before it is a failed write.
const ERROR_KINDS = [
  ["not_allowed", /^Command [\s\S]* not allowed by ACL$/],
  ["not_found", /^Command [\s\S]* not found$/],
  ["invalid_args", /^invalid args `/],
  ["printer_unreachable", /^Could not connect to printer at /],
  ["printer_timeout", /^(?:Write timeout error: |Failed to write bytes to printer: send timed out$)/],
  ["printer_write", /^Failed to write bytes to printer: /],
  ["printer_address", /^(?:Invalid printer address |Invalid IP: )/],
  ["database_not_loaded", /^database [\s\S]* not loaded$/],
  ["database_error", /^error returned from database: /],
  ["window_not_found", /^window "[\s\S]*" not found$/],
  ["resource_not_found", /^resource id \d+ not found$/],
  ["bridge", /^the IPC call/],
];

function errorCode(text) {
  const kind = ERROR_KINDS.find(([, pattern]) => pattern.test(text));
  return kind ? kind[0] : "other";
}

export class ToviraError extends Error {
  constructor(message, command) {
    super(message);
    this.name = "ToviraError";
    this.command = command;
    this.code = errorCode(message);
  }
}

export class BridgeUnavailableError extends ToviraError {
  constructor(message = MISSING_BRIDGE, command) {
    super(message, command);
    this.name = "BridgeUnavailableError";
    this.code = "bridge";
  }
}

// Looked up at every call, never at import, so that importing this module in
// an ordinary browser (or before the shell's script ran) cannot throw.
function bridge() {
  const ipc = globalThis.__TOVIRA_IPC__;
  return ipc && typeof ipc.invoke === "function" ? ipc : null;
}

function eventBridge(command) {
  const ipc = bridge();
  if (!ipc) throw new BridgeUnavailableError(MISSING_BRIDGE, command);
  if (typeof ipc.transformCallback !== "function" || typeof ipc.unregisterCallback !== "function") {
    throw new BridgeUnavailableError(MISSING_EVENTS, command);
  }
  return ipc;
}

/** True when the page runs inside the shell and its commands can be called. */
export function hasBridge() {
  return bridge() !== null;
}

// The bridge rejects with text; anything else is reduced to text the way the
// bridge itself does it.
function rejection(command, reason) {
  const text = typeof reason === "string" ? reason : String((reason && reason.message) || reason);
  return new ToviraError(text, command);
}

/** Calls any shell command by its full name. */
export function invoke(command, args) {
  const ipc = bridge();
  if (!ipc) return Promise.reject(new BridgeUnavailableError(MISSING_BRIDGE, command));
  let answer;
  try {
    answer = Promise.resolve(ipc.invoke(command, args));
  } catch (reason) {
    answer = Promise.reject(reason);
  }
  return answer.catch((reason) => {
    throw rejection(command, reason);
  });
}

// Commands that answer null are exposed as Promise<void>.
const nothing = () => undefined;

function call(command, args) {
  return invoke(command, args).then(nothing);
}

// ---- program commands ---------------------------------------------------------

// The command takes a JSON array of bytes; typed arrays would otherwise be sent
// as objects keyed by index.
function byteArray(data) {
  if (data instanceof ArrayBuffer) return Array.from(new Uint8Array(data));
  if (ArrayBuffer.isView(data)) return Array.from(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
  return data;
}

export function printRawLan({ printerIp, port, data }) {
  return call("print_raw_lan", { printerIp, port, data: byteArray(data) });
}

export function checkPrinterOnline({ printerIp, port }) {
  return invoke("check_printer_online", { printerIp, port });
}

export function kickCashDrawerLan({ printerIp, port, pin }) {
  return call("kick_cash_drawer_lan", { printerIp, port, pin });
}

export function openExternalUrl(url) {
  return call("open_external_url", { url });
}

export function openSecondaryWindow({ label, title, url }) {
  return call("open_secondary_window", { label, title, url });
}

export function startEmbeddedHub({ port } = {}) {
  return invoke("start_embedded_hub", { port });
}

export function stopEmbeddedHub() {
  return invoke("stop_embedded_hub", {});
}

export function getEmbeddedHubStatus() {
  return invoke("get_embedded_hub_status", {});
}

export function checkDesktopAuthSession() {
  return invoke("check_desktop_auth_session", {});
}

export function clearDesktopAuthSession() {
  return call("clear_desktop_auth_session", {});
}

// ---- local SQL databases --------------------------------------------------------

// Pages may only read: the shell grants them no execute command.
export class Database {
  constructor(path) {
    this.path = path;
  }

  static async load(db, options) {
    return new Database(await invoke("plugin:sql|load", { db, options }));
  }

  select(query, values = []) {
    return invoke("plugin:sql|select", { db: this.path, query, values });
  }

  close() {
    return invoke("plugin:sql|close", { db: this.path });
  }
}

// ---- events -------------------------------------------------------------------

// An exception in one handler must not break the shell's delivery of the
// message to others; it is still reported as uncaught.
function guarded(handler) {
  return (message) => {
    try {
      handler(message);
    } catch (error) {
      queueMicrotask(() => {
        throw error;
      });
    }
  };
}

// Registers the page-world callback, then the native listener; the returned
// function undoes both, once, however often it is called. The callback goes
// first so that no message reaches the handler after unlisten was called.
async function subscribe(command, handler, once, register, unregister) {
  const ipc = eventBridge(command);
  const handlerId = ipc.transformCallback(guarded(handler), once);
  let listenerId;
  try {
    listenerId = await register(handlerId);
  } catch (error) {
    ipc.unregisterCallback(handlerId);
    throw error;
  }
  let undone = null;
  return () => {
    if (undone === null) {
      ipc.unregisterCallback(handlerId);
      undone = unregister(listenerId).then(nothing);
    }
    return undone;
  };
}

function listenWith(event, handler, options, once) {
  const target = options && options.target;
  return subscribe(
    "plugin:event|listen",
    handler,
    once,
    (handlerId) => invoke("plugin:event|listen", target === undefined ? { event, handler: handlerId } : { event, target, handler: handlerId }),
    (eventId) => invoke("plugin:event|unlisten", { event, eventId }),
  );
}

/** Listens to `event`; resolves with the function that stops listening. */
export function listen(event, handler, options) {
  return listenWith(event, handler, options, false);
}

/** Like listen, for the first message only; the listener is removed after it. */
export async function once(event, handler, options) {
  let fired = false;
  const pending = listenWith(
    event,
    (message) => {
      if (fired) return;
      fired = true;
      // Removal failing (the window is closing, say) changes nothing for the
      // caller: the handler has run and will not run again.
      pending.then((stop) => stop()).catch(nothing);
      handler(message);
    },
    options,
    true,
  );
  const unlisten = await pending;
  return () => {
    fired = true;
    return unlisten();
  };
}

/** Sends `event` to every listener in every window. */
export function emit(event, payload) {
  return call("plugin:event|emit", { event, payload });
}

/** Sends `event` only to the listeners of the window labelled `target`. */
export function emitTo(target, event, payload) {
  return call("plugin:event|emit_to", { target, event, payload });
}

// ---- application --------------------------------------------------------------

function registerAppListener(event, handler) {
  return subscribe(
    "plugin:app|register_listener",
    handler,
    false,
    (handlerId) => invoke("plugin:app|register_listener", { event, handler: handlerId }),
    (id) => invoke("plugin:app|remove_listener", { event, id }),
  );
}

export const app = Object.freeze({
  name: () => invoke("plugin:app|name"),
  version: () => invoke("plugin:app|version"),
  identifier: () => invoke("plugin:app|identifier"),
  shellVersion: () => invoke("plugin:app|shell_version"),
  bundleType: () => invoke("plugin:app|bundle_type"),
  supportsMultipleWindows: () => invoke("plugin:app|supports_multiple_windows"),
  registerListener: registerAppListener,
  onThemeChanged: (handler) => registerAppListener("theme-changed", handler),
  onQuitRequested: (handler) => registerAppListener("quit-requested", handler),
});

// ---- paths --------------------------------------------------------------------

export const path = Object.freeze({
  resolveDirectory: (directory, subpath) =>
    invoke("plugin:path|resolve_directory", subpath === undefined ? { directory } : { directory, path: subpath }),
  resolve: (...paths) => invoke("plugin:path|resolve", { paths }),
  normalize: (p) => invoke("plugin:path|normalize", { path: p }),
  join: (...paths) => invoke("plugin:path|join", { paths }),
  dirname: (p) => invoke("plugin:path|dirname", { path: p }),
  basename: (p, ext) => invoke("plugin:path|basename", ext === undefined ? { path: p } : { path: p, ext }),
  extname: (p) => invoke("plugin:path|extname", { path: p }),
  isAbsolute: (p) => invoke("plugin:path|is_absolute", { path: p }),
});

// ---- windows and web views ----------------------------------------------------

/**
 * The window queries for the window labelled `label`, or for the calling
 * window when no label is given.
 */
export function currentWindow(label) {
  const args = label === undefined ? {} : { label };
  const query = (name) => () => invoke(`plugin:window|${name}`, args);
  return Object.freeze({
    label,
    title: query("title"),
    innerSize: query("inner_size"),
    outerSize: query("outer_size"),
    innerPosition: query("inner_position"),
    outerPosition: query("outer_position"),
    scaleFactor: query("scale_factor"),
    isMaximized: query("is_maximized"),
    isMinimized: query("is_minimized"),
    isFullscreen: query("is_fullscreen"),
    isFocused: query("is_focused"),
    isDecorated: query("is_decorated"),
    isResizable: query("is_resizable"),
    isMaximizable: query("is_maximizable"),
    isMinimizable: query("is_minimizable"),
    isClosable: query("is_closable"),
    isVisible: query("is_visible"),
    isEnabled: query("is_enabled"),
    isAlwaysOnTop: query("is_always_on_top"),
    theme: query("theme"),
    currentMonitor: query("current_monitor"),
    primaryMonitor: query("primary_monitor"),
    monitorFromPoint: (x, y) => invoke("plugin:window|monitor_from_point", { ...args, x, y }),
    availableMonitors: query("available_monitors"),
    cursorPosition: query("cursor_position"),
    getAllWindows: query("get_all_windows"),
    internalToggleMaximize: () => call("plugin:window|internal_toggle_maximize", args),
    activityName: query("activity_name"),
    sceneIdentifier: query("scene_identifier"),
  });
}

/** The window queries for the calling window. */
export const windowQueries = currentWindow();

export const webview = Object.freeze({
  getAllWebviews: () => invoke("plugin:webview|get_all_webviews"),
  webviewPosition: (label) => invoke("plugin:webview|webview_position", label === undefined ? {} : { label }),
  webviewSize: (label) => invoke("plugin:webview|webview_size", label === undefined ? {} : { label }),
  internalToggleDevtools: () => call("plugin:webview|internal_toggle_devtools"),
});

// ---- images, menus and tray icons ---------------------------------------------
// Native objects are held by the calling page under a resource id (rid) and
// freed by resources.close, or when the page navigates or its window closes.

export const resources = Object.freeze({
  close: (rid) => call("plugin:resources|close", { rid }),
});

export const image = Object.freeze({
  /** From 8-bit RGBA pixels, rows top to bottom. */
  create: (rgba, width, height) => invoke("plugin:image|new", { rgba: byteArray(rgba), width, height }),
  /** From the bytes of a PNG, JPEG or ICO file. */
  fromBytes: (bytes) => invoke("plugin:image|from_bytes", { bytes: byteArray(bytes) }),
  fromPath: (p) => invoke("plugin:image|from_path", { path: p }),
  rgba: (rid) => invoke("plugin:image|rgba", { rid }),
  size: (rid) => invoke("plugin:image|size", { rid }),
});

export const menu = Object.freeze({
  create: (items) => invoke("plugin:menu|new", items === undefined ? {} : { items }),
  createDefault: () => invoke("plugin:menu|create_default", {}),
  append: (rid, items) => call("plugin:menu|append", { rid, items }),
  prepend: (rid, items) => call("plugin:menu|prepend", { rid, items }),
  insert: (rid, items, position) =>
    call("plugin:menu|insert", position === undefined ? { rid, items } : { rid, items, position }),
  remove: (rid, item) => call("plugin:menu|remove", { rid, item }),
  removeAt: (rid, position) => invoke("plugin:menu|remove_at", { rid, position }),
  items: (rid) => invoke("plugin:menu|items", { rid }),
  get: (rid, id) => invoke("plugin:menu|get", { rid, id }),
  text: (rid) => invoke("plugin:menu|text", { rid }),
  setText: (rid, text) => call("plugin:menu|set_text", { rid, text }),
  isEnabled: (rid) => invoke("plugin:menu|is_enabled", { rid }),
  setEnabled: (rid, enabled) => call("plugin:menu|set_enabled", { rid, enabled }),
  isChecked: (rid) => invoke("plugin:menu|is_checked", { rid }),
  setChecked: (rid, checked) => call("plugin:menu|set_checked", { rid, checked }),
  setAccelerator: (rid, accelerator) => call("plugin:menu|set_accelerator", { rid, accelerator }),
  setIcon: (rid, icon) => call("plugin:menu|set_icon", { rid, icon }),
  setAsAppMenu: (rid) => invoke("plugin:menu|set_as_app_menu", { rid }),
  setAsWindowMenu: (rid, window) =>
    invoke("plugin:menu|set_as_window_menu", window === undefined ? { rid } : { rid, window }),
  popup: (rid, options = {}) => call("plugin:menu|popup", { rid, ...options }),
  setAsHelpMenuForNsapp: (rid) => call("plugin:menu|set_as_help_menu_for_nsapp", { rid }),
  setAsWindowsMenuForNsapp: (rid) => call("plugin:menu|set_as_windows_menu_for_nsapp", { rid }),
  /** Every activation of this page's menu items: {id, rid}. */
  onActivated: (handler) => listen("menu:activated", handler),
});

export const tray = Object.freeze({
  create: (options = {}) => invoke("plugin:tray|new", options),
  getById: (id) => invoke("plugin:tray|get_by_id", { id }),
  removeById: (id) => call("plugin:tray|remove_by_id", { id }),
  setIcon: (rid, icon) => call("plugin:tray|set_icon", { rid, icon }),
  setIconAsTemplate: (rid, asTemplate) => call("plugin:tray|set_icon_as_template", { rid, asTemplate }),
  setIconWithAsTemplate: (rid, icon, asTemplate) =>
    call("plugin:tray|set_icon_with_as_template", { rid, icon, asTemplate }),
  setMenu: (rid, menuRid) => call("plugin:tray|set_menu", { rid, menu: menuRid }),
  setShowMenuOnLeftClick: (rid, onLeft) => call("plugin:tray|set_show_menu_on_left_click", { rid, onLeft }),
  setTempDirPath: (rid, p) => call("plugin:tray|set_temp_dir_path", { rid, path: p }),
  setTitle: (rid, title) => call("plugin:tray|set_title", { rid, title }),
  setTooltip: (rid, tooltip) => call("plugin:tray|set_tooltip", { rid, tooltip }),
  setVisible: (rid, visible) => call("plugin:tray|set_visible", { rid, visible }),
  /** The tray icon's menu was opened: {id, rid}. */
  onClick: (handler) => listen("tray:click", handler),
});
