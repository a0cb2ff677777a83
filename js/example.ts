// Uses every export of tovira.js the way a page would. It is only type-checked
// (tsc -p js), never run: it keeps the declarations honest and shows the API.
import {
  app,
  BridgeUnavailableError,
  checkDesktopAuthSession,
  checkPrinterOnline,
  clearDesktopAuthSession,
  currentWindow,
  Database,
  emit,
  emitTo,
  getEmbeddedHubStatus,
  hasBridge,
  invoke,
  kickCashDrawerLan,
  listen,
  once,
  openExternalUrl,
  openSecondaryWindow,
  path,
  printRawLan,
  startEmbeddedHub,
  stopEmbeddedHub,
  webview,
  windowQueries,
} from "./tovira.js";
import type {
  CommandError,
  CommandName,
  EventMessage,
  HubInfo,
  Monitor,
  PrinterError,
  Row,
  ShellWindowEvent,
  UnlistenFn,
  WindowQueries,
} from "./tovira.js";

// Every command a page can call, and no other: an extra or a missing name
// fails the check.
const everyCommand: Record<CommandName, true> = {
  print_raw_lan: true,
  check_printer_online: true,
  kick_cash_drawer_lan: true,
  open_external_url: true,
  open_secondary_window: true,
  start_embedded_hub: true,
  stop_embedded_hub: true,
  get_embedded_hub_status: true,
  check_desktop_auth_session: true,
  clear_desktop_auth_session: true,
  "plugin:sql|load": true,
  "plugin:sql|select": true,
  "plugin:sql|close": true,
  "plugin:app|name": true,
  "plugin:app|version": true,
  "plugin:app|identifier": true,
  "plugin:app|shell_version": true,
  "plugin:app|bundle_type": true,
  "plugin:app|supports_multiple_windows": true,
  "plugin:app|register_listener": true,
  "plugin:app|remove_listener": true,
  "plugin:path|resolve_directory": true,
  "plugin:path|resolve": true,
  "plugin:path|normalize": true,
  "plugin:path|join": true,
  "plugin:path|dirname": true,
  "plugin:path|basename": true,
  "plugin:path|extname": true,
  "plugin:path|is_absolute": true,
  "plugin:window|title": true,
  "plugin:window|inner_size": true,
  "plugin:window|outer_size": true,
  "plugin:window|inner_position": true,
  "plugin:window|outer_position": true,
  "plugin:window|scale_factor": true,
  "plugin:window|is_maximized": true,
  "plugin:window|is_minimized": true,
  "plugin:window|is_fullscreen": true,
  "plugin:window|is_focused": true,
  "plugin:window|is_decorated": true,
  "plugin:window|is_resizable": true,
  "plugin:window|is_maximizable": true,
  "plugin:window|is_minimizable": true,
  "plugin:window|is_closable": true,
  "plugin:window|is_visible": true,
  "plugin:window|is_enabled": true,
  "plugin:window|is_always_on_top": true,
  "plugin:window|theme": true,
  "plugin:window|current_monitor": true,
  "plugin:window|primary_monitor": true,
  "plugin:window|monitor_from_point": true,
  "plugin:window|available_monitors": true,
  "plugin:window|cursor_position": true,
  "plugin:window|get_all_windows": true,
  "plugin:window|internal_toggle_maximize": true,
  "plugin:window|activity_name": true,
  "plugin:window|scene_identifier": true,
  "plugin:webview|get_all_webviews": true,
  "plugin:webview|webview_position": true,
  "plugin:webview|webview_size": true,
  "plugin:webview|internal_toggle_devtools": true,
  "plugin:event|listen": true,
  "plugin:event|unlisten": true,
  "plugin:event|emit": true,
  "plugin:event|emit_to": true,
};

function errorText(reason: unknown): string {
  return typeof reason === "string" ? reason : reason instanceof Error ? reason.message : String(reason);
}

async function printing(): Promise<void> {
  const printer = { printerIp: "192.168.1.50", port: 9100 };
  const online: boolean = await checkPrinterOnline(printer);
  if (!online) return;
  try {
    await printRawLan({ ...printer, data: [0x1b, 0x40] });
    await printRawLan({ ...printer, data: new TextEncoder().encode("Table 7\n") });
    await kickCashDrawerLan({ printerIp: "10.0.0.9", pin: 5 });
    await kickCashDrawerLan({ printerIp: "10.0.0.9", port: null, pin: null });
  } catch (reason) {
    // The texts are typed, so a caller can tell a dead printer from a bad address.
    const text = reason as PrinterError;
    if (text.startsWith("Could not connect to printer at ")) console.warn("printer offline", text);
    else if (text.startsWith("Invalid printer address ")) console.warn("check the address", text);
  }
  // @ts-expect-error: the address is required
  await checkPrinterOnline({ port: 9100 });
  // @ts-expect-error: bytes, not text
  await printRawLan({ printerIp: "10.0.0.9", data: "text" });
}

async function hubAndSession(): Promise<void> {
  const started: HubInfo = await startEmbeddedHub({ port: 4040 });
  const onAnyPort: HubInfo = await startEmbeddedHub();
  const status = await getEmbeddedHubStatus();
  const count: number = status.tickets_count + started.port + onAnyPort.port;
  const stopped: boolean = (await stopEmbeddedHub()).is_running;
  const session: string | null = await checkDesktopAuthSession();
  if (session !== null) await clearDesktopAuthSession();
  await openExternalUrl(`${status.hub_url}/auth/callback`);
  await openSecondaryWindow({ label: "expo", title: "Expo", url: "/expo" });
  console.log(count, stopped);
}

interface PrepTime {
  item: string;
  minutes: number;
}

async function database(): Promise<void> {
  const db = await Database.load("sqlite:kds.db", { autoCreate: true });
  const name: string = db.path;
  const rows: Row[] = await db.select("SELECT 1 AS one");
  const prep: PrepTime[] = await db.select<PrepTime>("SELECT item, minutes FROM menu WHERE minutes >= ?", [5]);
  const closed: true = await db.close();
  const again = new Database(name);
  await again.select("SELECT 2");
  await Database.load("sqlite::memory:");
  console.log(rows.length, prep[0]?.item, closed);
  // @ts-expect-error: pages cannot write
  await db.execute("DELETE FROM menu");
}

async function events(): Promise<void> {
  const resized: ShellWindowEvent = "window:resized";
  const unlisten: UnlistenFn = await listen<{ width: number; height: number }>(resized, (message) => {
    const width: number = message.payload.width;
    const id: number = message.id;
    console.log(message.event, width, id);
  });
  await unlisten();
  const stopOnce = await once("devapp:ping", (message: EventMessage) => console.log(message.payload), { target: "main" });
  await stopOnce();
  await emit("devapp:ping", { count: 1 });
  await emit("devapp:ping");
  await emitTo("expo", "devapp:ping", 2);
}

async function application(): Promise<void> {
  const about = [await app.name(), await app.version(), await app.identifier(), await app.shellVersion()];
  const bundle: "deb" | null = await app.bundleType();
  const multi: true = await app.supportsMultipleWindows();
  const offTheme = await app.onThemeChanged((message) => console.log("theme", message.payload));
  const offQuit = await app.onQuitRequested(() => console.log("bye"));
  const offOther = await app.registerListener("theme-changed", () => undefined);
  await Promise.all([offTheme(), offQuit(), offOther()]);
  console.log(about, bundle, multi);
}

async function paths(): Promise<void> {
  const data = await path.resolveDirectory("appData");
  const log = await path.resolveDirectory("appLog", "today.log");
  const joined = await path.join(data, "kds", "orders.db");
  const resolved = await path.resolve(data, "..", "cache");
  const normal = await path.normalize(`${joined}/../x`);
  const dir = await path.dirname(joined);
  const base = await path.basename(joined, ".db");
  const ext = await path.extname(joined);
  const absolute: boolean = await path.isAbsolute(log);
  console.log(resolved, normal, dir, base, ext, absolute);
  // @ts-expect-error: not a directory the shell knows
  await path.resolveDirectory("downloads");
}

async function windows(): Promise<void> {
  const me: WindowQueries = windowQueries;
  const expo = currentWindow("expo");
  const calling = currentWindow();
  const [title, inner, outer] = await Promise.all([me.title(), me.innerSize(), me.outerSize()]);
  const at = await me.innerPosition();
  const outerAt = await me.outerPosition();
  const scale: number = await me.scaleFactor();
  const flags: boolean[] = await Promise.all([
    me.isMaximized(),
    me.isMinimized(),
    me.isFullscreen(),
    me.isFocused(),
    me.isDecorated(),
    me.isResizable(),
    me.isMaximizable(),
    me.isMinimizable(),
    me.isClosable(),
    me.isVisible(),
    me.isEnabled(),
    me.isAlwaysOnTop(),
  ]);
  const theme: "light" | "dark" | null = await me.theme();
  const monitor: Monitor | null = await me.currentMonitor();
  const primary = await me.primaryMonitor();
  const there = await me.monitorFromPoint(outerAt.x + 10, outerAt.y + 10);
  const monitors: Monitor[] = await me.availableMonitors();
  const cursor = await me.cursorPosition();
  const labels: string[] = await calling.getAllWindows();
  await me.internalToggleMaximize();
  try {
    await me.activityName();
    await me.sceneIdentifier();
  } catch (reason) {
    if ((reason as CommandError<"plugin:window|activity_name">) === "not supported on this platform") console.log("as expected");
  }
  try {
    await expo.title();
  } catch (reason) {
    const text = reason as CommandError<"plugin:window|title">;
    if (text === 'window "expo" not found') console.log("expo is closed");
  }
  console.log(expo.label, title, inner.width, outer.height, at.x, scale, flags, theme);
  console.log(monitor?.workArea.size.width, primary?.scaleFactor, there?.name, monitors.length, cursor.y, labels);

  const views = await webview.getAllWebviews();
  const viewAt = await webview.webviewPosition(views[0]?.label);
  const viewSize = await webview.webviewSize();
  await webview.internalToggleDevtools();
  console.log(views[0]?.windowLabel, viewAt.x, viewSize.width);
}

async function rawCalls(): Promise<void> {
  const status: HubInfo = await invoke("get_embedded_hub_status");
  const title: string = await invoke("plugin:window|title", { label: "main" });
  const rows: Row[] = await invoke("plugin:sql|select", { db: "sqlite:kds.db", query: "SELECT 1", values: [] });
  try {
    await invoke("plugin:sql|load", { db: "sqlite:kds.db", options: null });
  } catch (reason) {
    const text = reason as CommandError<"plugin:sql|load">;
    if (text.startsWith("Command ") && text.endsWith(" not allowed by ACL")) console.log("main window only");
    if (text.startsWith("invalid args `")) console.log(text);
    if (reason instanceof BridgeUnavailableError) console.log("not in the shell:", reason.message);
  }
  console.log(status.is_running, title, rows);
  // @ts-expect-error: no such command
  await invoke("plugin:sql|execute", { db: "sqlite:kds.db", query: "DELETE FROM menu", values: [] });
  // @ts-expect-error: the arguments are required
  await invoke("print_raw_lan");
  // @ts-expect-error: a port is a number
  await invoke("check_printer_online", { printerIp: "10.0.0.9", port: "9100" });
}

export async function main(): Promise<void> {
  if (!hasBridge()) {
    console.warn("not running inside the Tovira workstation shell");
    return;
  }
  const steps = [printing, hubAndSession, database, events, application, paths, windows, rawCalls];
  for (const step of steps) {
    try {
      await step();
    } catch (reason) {
      console.error(errorText(reason));
    }
  }
  console.log(Object.keys(everyCommand).length);
  const bridge = window.__TOVIRA_IPC__;
  if (bridge) {
    const id = bridge.transformCallback((message) => console.log(message), true);
    bridge.unregisterCallback(id);
  }
}
