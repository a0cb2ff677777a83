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
  image,
  invoke,
  kickCashDrawerLan,
  listen,
  menu,
  once,
  openExternalUrl,
  openSecondaryWindow,
  path,
  printRawLan,
  resources,
  startEmbeddedHub,
  stopEmbeddedHub,
  ToviraError,
  tray,
  webview,
  windowQueries,
} from "./tovira.js";
import type {
  ActivatedItem,
  CommandName,
  CommandRejection,
  EventMessage,
  HubInfo,
  MenuItemInfo,
  MenuItemSpec,
  Monitor,
  Rid,
  Row,
  ShellEvents,
  ShellWindowEvent,
  Theme,
  ToviraErrorCode,
  TrayClick,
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
  "plugin:image|new": true,
  "plugin:image|from_bytes": true,
  "plugin:image|from_path": true,
  "plugin:image|rgba": true,
  "plugin:image|size": true,
  "plugin:menu|new": true,
  "plugin:menu|create_default": true,
  "plugin:menu|append": true,
  "plugin:menu|prepend": true,
  "plugin:menu|insert": true,
  "plugin:menu|remove": true,
  "plugin:menu|remove_at": true,
  "plugin:menu|items": true,
  "plugin:menu|get": true,
  "plugin:menu|text": true,
  "plugin:menu|set_text": true,
  "plugin:menu|is_enabled": true,
  "plugin:menu|set_enabled": true,
  "plugin:menu|is_checked": true,
  "plugin:menu|set_checked": true,
  "plugin:menu|set_accelerator": true,
  "plugin:menu|set_icon": true,
  "plugin:menu|set_as_app_menu": true,
  "plugin:menu|set_as_window_menu": true,
  "plugin:menu|popup": true,
  "plugin:menu|set_as_help_menu_for_nsapp": true,
  "plugin:menu|set_as_windows_menu_for_nsapp": true,
  "plugin:tray|new": true,
  "plugin:tray|get_by_id": true,
  "plugin:tray|remove_by_id": true,
  "plugin:tray|set_icon": true,
  "plugin:tray|set_icon_as_template": true,
  "plugin:tray|set_icon_with_as_template": true,
  "plugin:tray|set_menu": true,
  "plugin:tray|set_show_menu_on_left_click": true,
  "plugin:tray|set_temp_dir_path": true,
  "plugin:tray|set_title": true,
  "plugin:tray|set_tooltip": true,
  "plugin:tray|set_visible": true,
  "plugin:resources|close": true,
};

function errorText(reason: unknown): string {
  return reason instanceof ToviraError ? `${reason.command}: ${reason.message} (${reason.code})` : String(reason);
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
    // The code tells a dead printer from a bad address; the message is the shell's text.
    if (!(reason instanceof ToviraError)) throw reason;
    const error = reason as CommandRejection<"print_raw_lan">;
    const code: ToviraErrorCode = error.code;
    switch (code) {
      case "printer_unreachable":
      case "printer_timeout":
      case "printer_write":
        console.warn("printer offline", error.message);
        break;
      case "printer_address":
        console.warn("check the address", error.message);
        break;
      default:
        console.error(error.command, error.message);
    }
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

interface KitchenOrder {
  table: number;
  items: string[];
}

async function events(): Promise<void> {
  // The shell's events carry their payload types.
  const unlisten: UnlistenFn = await listen("window:resized", (message) => {
    const size: ShellEvents["window:resized"] = message.payload;
    const width: number = message.payload.width;
    const id: number = message.id;
    console.log(message.event, width, size.height, id);
  });
  await unlisten();
  const stops = [
    await listen("window:moved", (message) => console.log(message.payload.x, message.payload.y)),
    await listen("window:focus", (message) => console.log(message.payload === null)),
    await listen("window:close-requested", () => console.log("closing")),
    await listen("window:theme-changed", (message) => {
      const theme: Theme = message.payload;
      console.log(theme);
    }),
    await listen("window:scale-changed", (message) => console.log(message.payload.scaleFactor, message.payload.size.width)),
    await listen("menu:activated", (message: EventMessage<ActivatedItem>) => console.log(message.payload.rid)),
    await listen("tray:click", (message) => {
      const id: string = message.payload.id;
      console.log(id);
    }),
  ];
  await Promise.all(stops.map((stop) => stop()));
  const either: ShellWindowEvent = Math.random() < 0.5 ? "window:blur" : "window:focus";
  await listen(either, (message) => console.log(message.payload));
  // @ts-expect-error: misspelt "window:resized"
  await listen("window:resize", () => undefined);
  // @ts-expect-error: the payload of window:resized has no x
  await listen("window:resized", (message) => console.log(message.payload.x));

  // The application's own events: any name outside the shell's prefixes.
  const stopOnce = await once("devapp:ping", (message: EventMessage) => console.log(message.payload), { target: "main" });
  await stopOnce();
  await listen("kitchen:order", (message: EventMessage<KitchenOrder>) => console.log(message.payload.table));
  // @ts-expect-error: unknown until the handler says what the payload is
  await listen("kitchen:order", (message) => console.log(message.payload.table));
  const named: string = location.hash.slice(1);
  await listen(named, (message) => console.log(message.payload));
  await emit("kitchen:order", { table: 7, items: ["soup"] });
  await emit("devapp:ping", { count: 1 });
  await emit("devapp:ping");
  await emitTo("expo", "devapp:ping", 2);
  // @ts-expect-error: misspelt "tray:click"
  await emit("tray:clicked");
  try {
    await emitTo("kiosk", "kitchen:order", { table: 3, items: [] });
  } catch (reason) {
    const error = reason as CommandRejection<"plugin:event|emit_to">;
    if (error.code === "window_not_found") console.log("no kiosk window:", error.message);
  }
}

async function application(): Promise<void> {
  const about = [await app.name(), await app.version(), await app.identifier(), await app.shellVersion()];
  const bundle: "deb" | null = await app.bundleType();
  const multi: true = await app.supportsMultipleWindows();
  const offTheme = await app.onThemeChanged((message) => {
    const theme: Theme = message.payload;
    console.log("theme", theme);
  });
  const offQuit = await app.onQuitRequested((message) => console.log("bye", message.payload === null));
  const offOther = await app.registerListener("theme-changed", (message) => console.log(message.payload.length));
  const offOrders = await app.registerListener("kitchen:order", (message: EventMessage<KitchenOrder>) =>
    console.log(message.payload.items),
  );
  await Promise.all([offTheme(), offQuit(), offOther(), offOrders()]);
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
    if ((reason as CommandRejection<"plugin:window|activity_name">).message === "not supported on this platform") {
      console.log("as expected");
    }
  }
  try {
    await expo.title();
  } catch (reason) {
    const error = reason as CommandRejection<"plugin:window|title">;
    if (error.message === 'window "expo" not found') console.log("expo is closed");
    // @ts-expect-error: not a text this command rejects with
    if (error.message === "window expo not found") console.log("never");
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
    if (reason instanceof BridgeUnavailableError) console.log("not in the shell:", reason.message, reason.code);
    else if (reason instanceof ToviraError) {
      const error = reason as CommandRejection<"plugin:sql|load">;
      if (error.code === "not_allowed") console.log("main window only");
      if (error.code === "database_error" && error.message.startsWith("error returned from database: ")) console.log(error.message);
      if (error.message.startsWith("invalid args `")) console.log(error.command, error.message);
    }
  }
  console.log(status.is_running, title, rows);
  // @ts-expect-error: no such command
  await invoke("plugin:sql|execute", { db: "sqlite:kds.db", query: "DELETE FROM menu", values: [] });
  // @ts-expect-error: the arguments are required
  await invoke("print_raw_lan");
  // @ts-expect-error: a port is a number
  await invoke("check_printer_online", { printerIp: "10.0.0.9", port: "9100" });
}

async function nativeObjects(): Promise<void> {
  const red: Rid = await image.create(new Uint8Array(4 * 4 * 4).fill(200), 4, 4);
  const logo = await image.fromBytes(await (await fetch("/logo.png")).arrayBuffer());
  const fromDisk = await image.fromPath("/usr/share/pixmaps/tovira.png");
  const { width, height } = await image.size(logo);
  const pixels: number[] = await image.rgba(red);
  const items: MenuItemSpec[] = [
    { id: "recall", text: "Recall ticket", accelerator: "CmdOrCtrl+R" },
    { id: "sound", text: "Sound", checked: true },
    { id: "logo", text: "About the kitchen", icon: logo },
    { text: "Station", items: [{ id: "grill", text: "Grill" }, { predefined: "separator" }] },
    { predefined: "quit" },
  ];
  const bar = await menu.create(items);
  await menu.append(bar, { text: "Later", enabled: false });
  await menu.prepend(bar, [{ text: "First" }]);
  await menu.insert(bar, { text: "Second" }, 1);
  const listed: MenuItemInfo[] = await menu.items(bar);
  const grill: Rid | null = await menu.get(bar, "grill");
  if (grill !== null) {
    await menu.setText(grill, (await menu.text(grill)) + " 2");
    await menu.setEnabled(grill, !(await menu.isEnabled(grill)));
    await menu.setAccelerator(grill, "Alt+G");
    await menu.setIcon(grill, fromDisk);
  }
  const sound = await menu.get(bar, "sound");
  if (sound !== null) await menu.setChecked(sound, !(await menu.isChecked(sound)));
  const removed = await menu.removeAt(bar, 0);
  if (removed !== null) await menu.append(bar, removed);
  if (listed[0]) await menu.remove(bar, listed[0].rid);
  const previous: Rid | null = await menu.setAsWindowMenu(bar);
  await menu.setAsAppMenu(await menu.createDefault());
  await menu.setAsWindowMenu(null, "expo");
  await menu.popup(bar, { at: { x: 10, y: 20 } });
  await menu.popup(bar);
  await menu.setAsHelpMenuForNsapp(bar).catch(errorText);
  await menu.setAsWindowsMenuForNsapp(bar).catch(errorText);
  const stopMenu = await menu.onActivated((message: EventMessage<ActivatedItem>) =>
    console.log(message.payload.id, message.payload.rid),
  );
  try {
    const icon = await tray.create({ id: "kitchen", icon: red, tooltip: "3 open", title: "Kitchen", menu: bar });
    await tray.setIcon(icon, logo);
    await tray.setIconAsTemplate(icon, false);
    await tray.setIconWithAsTemplate(icon, null, false);
    await tray.setMenu(icon, null);
    await tray.setShowMenuOnLeftClick(icon, true);
    await tray.setTempDirPath(icon, "/tmp/kds-tray");
    await tray.setTitle(icon, null);
    await tray.setTooltip(icon, "4 open");
    await tray.setVisible(icon, true);
    const stopClicks = await tray.onClick((message: EventMessage<TrayClick>) => console.log(message.payload.id));
    console.log(await tray.getById("kitchen"));
    await tray.removeById("kitchen");
    await stopClicks();
  } catch (reason) {
    if (reason instanceof ToviraError && reason.message === "no system tray is available on this desktop") console.log("no tray here");
  }
  await resources.close(bar);
  await stopMenu();
  console.log(width, height, pixels.length, previous);
}

export async function main(): Promise<void> {
  if (!hasBridge()) {
    console.warn("not running inside the Tovira workstation shell");
    return;
  }
  const steps = [printing, hubAndSession, database, events, application, paths, windows, nativeObjects, rawCalls];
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
