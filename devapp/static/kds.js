// Stand-in kitchen display: drives every native command of the workstation
// shell (through the page module /js/tovira.js, as the real application would)
// and the embedded hub's HTTP routes, showing each answer as it came.
import * as tovira from "/js/tovira.js";

const $ = (id) => document.getElementById(id);
const state = { hubPort: 4040, hubRunning: false };

function logCall(command, outcome, isError) {
  const li = document.createElement("li");
  const time = new Date().toLocaleTimeString();
  li.innerHTML = `<b></b> <span></span>`;
  li.querySelector("b").textContent = `${time} ${command}`;
  const span = li.querySelector("span");
  span.textContent = isError ? `rejected: ${outcome}` : outcome === undefined ? "→ done" : `→ ${JSON.stringify(outcome)}`;
  if (isError) span.className = "error";
  $("log").prepend(li);
  while ($("log").children.length > 60) $("log").lastChild.remove();
}

// Every shell call goes through here, named by its command, so every answer
// and every rejection text reaches the log unchanged. Routine refreshes log
// only their failures.
async function shell(command, run, { quiet = false } = {}) {
  try {
    const value = await run();
    if (!quiet) logCall(command, value, false);
    return value;
  } catch (reason) {
    logCall(command, errorText(reason), true);
    throw reason;
  }
}

function show(el, text, kind) {
  el.textContent = text;
  el.className = `${el.className.replace(/\b(ok|error)\b/g, "").trim()} ${kind || ""}`.trim();
}

function errorText(reason) {
  return typeof reason === "string" ? reason : String(reason && reason.message ? reason.message : reason);
}

// ---- hub status and tickets -------------------------------------------------

function renderHub(info) {
  state.hubRunning = info.is_running;
  state.hubPort = info.port;
  $("hub-dot").className = `dot ${info.is_running ? "on" : "off"}`;
  $("hub-state").textContent = info.is_running ? `Hub running · ${info.tickets_count} waiting` : "Hub stopped";
  $("hub-url").textContent = info.hub_url;
}

function hubBase() {
  return `http://127.0.0.1:${state.hubPort}`;
}

function ageClass(placedAt) {
  const minutes = (Date.now() - placedAt) / 60000;
  return minutes >= 15 ? "overdue" : minutes >= 8 ? "late" : "";
}

function ticketCard(ticket) {
  const card = document.createElement("article");
  card.className = "ticket";
  const head = document.createElement("header");
  const body = document.createElement("ul");
  if (ticket && typeof ticket === "object" && Array.isArray(ticket.items)) {
    const placed = Number(ticket.placedAt) || Date.now();
    card.classList.add(...[ageClass(placed)].filter(Boolean));
    const mins = Math.max(0, Math.floor((Date.now() - placed) / 60000));
    head.innerHTML = "<span></span><span></span>";
    head.children[0].textContent = `Table ${ticket.table ?? "?"} · #${ticket.id ?? ""}`;
    head.children[1].textContent = `${mins} min`;
    for (const item of ticket.items) {
      const li = document.createElement("li");
      li.innerHTML = '<span class="qty"></span><span></span>';
      li.children[0].textContent = `${item.qty ?? 1}×`;
      li.children[1].textContent = item.name ?? "";
      if (item.note) {
        const note = document.createElement("span");
        note.className = "note";
        note.textContent = item.note;
        li.append(note);
      }
      body.append(li);
    }
    card.append(head, body);
  } else {
    // Stations may relay anything; show what is not a ticket as it is.
    head.textContent = "Other station message";
    const pre = document.createElement("pre");
    pre.textContent = typeof ticket === "string" ? ticket : JSON.stringify(ticket);
    card.append(head, pre);
  }
  return card;
}

async function refreshTickets() {
  const box = $("tickets");
  try {
    const response = await fetch(`${hubBase()}/api/tickets/pending`);
    const text = await response.text();
    let tickets;
    try {
      tickets = JSON.parse(text);
    } catch {
      tickets = [text];
    }
    $("ticket-count").textContent = tickets.length;
    box.replaceChildren(...tickets.map(ticketCard));
    if (!tickets.length) box.innerHTML = '<p class="empty">No tickets waiting.</p>';
  } catch (reason) {
    $("ticket-count").textContent = "–";
    box.innerHTML = '<p class="empty">The hub does not answer.</p>';
  }
}

async function refresh(quiet = false) {
  try {
    renderHub(await shell("get_embedded_hub_status", tovira.getEmbeddedHubStatus, { quiet }));
  } catch (reason) {
    $("hub-state").textContent = "Hub status unavailable";
    $("hub-url").textContent = errorText(reason);
  }
  if (state.hubRunning) await refreshTickets();
}

const sampleItems = [
  [{ qty: 2, name: "Margherita" }, { qty: 1, name: "Caesar salad", note: "no croutons" }],
  [{ qty: 1, name: "Ribeye", note: "medium rare" }, { qty: 2, name: "Fries" }],
  [{ qty: 3, name: "Tomato soup" }, { qty: 1, name: "Garlic bread", note: "allergy: sesame" }],
];

async function dispatchTicket() {
  const id = Math.floor(1000 + Math.random() * 9000);
  const ticket = {
    id,
    table: $("ticket-table").value,
    items: sampleItems[id % sampleItems.length],
    placedAt: Date.now(),
  };
  try {
    await fetch(`${hubBase()}/api/tickets/dispatch`, { method: "POST", body: JSON.stringify(ticket) });
  } catch (reason) {
    logCall("POST /api/tickets/dispatch", errorText(reason), true);
  }
  await refresh();
}

async function clearTickets() {
  try {
    await fetch(`${hubBase()}/api/tickets/clear`, { method: "POST" });
  } catch (reason) {
    logCall("POST /api/tickets/clear", errorText(reason), true);
  }
  await refresh();
}

// ---- printer -----------------------------------------------------------------

function printerArgs() {
  const port = $("printer-port").value.trim();
  return { printerIp: $("printer-ip").value, port: port === "" ? null : Number(port) };
}

// ESC @ (initialise), centred bold heading, the lines, feed and partial cut (GS V 66 0).
function receiptBytes() {
  const enc = new TextEncoder();
  const out = [0x1b, 0x40, 0x1b, 0x61, 0x01, 0x1b, 0x45, 0x01];
  const push = (text) => out.push(...enc.encode(text));
  push("TOVIRA KDS\n");
  out.push(0x1b, 0x45, 0x00);
  push("Test receipt\n");
  out.push(0x1b, 0x61, 0x00);
  push(`${new Date().toLocaleString()}\n--------------------------------\n`);
  push("2 x Margherita            18.00\n1 x Caesar salad           9.50\n");
  push("--------------------------------\nTOTAL                     27.50\n\n\n");
  out.push(0x1d, 0x56, 0x42, 0x00);
  return out;
}

async function printerCall(command, run, describe) {
  const el = $("printer-result");
  try {
    const value = await shell(command, () => run(printerArgs()));
    show(el, describe(value), value === false ? "error" : "ok");
  } catch (reason) {
    show(el, errorText(reason), "error");
  }
}

// ---- sign-in -------------------------------------------------------------------

async function checkSession() {
  try {
    const payload = await shell("check_desktop_auth_session", tovira.checkDesktopAuthSession);
    show($("session-result"), payload === null ? "Not signed in." : payload, payload === null ? "" : "ok");
  } catch (reason) {
    show($("session-result"), errorText(reason), "error");
  }
}

async function clearSession() {
  try {
    await shell("clear_desktop_auth_session", tovira.clearDesktopAuthSession);
    await checkSession();
  } catch (reason) {
    show($("session-result"), errorText(reason), "error");
  }
}

async function browserSignIn() {
  // Stands in for the sign-in service: it ends by sending the browser to the hub.
  const url = `${hubBase()}/auth/callback?access_token=demo-${Date.now()}&refresh_token=demo-refresh`;
  try {
    await shell("open_external_url", () => tovira.openExternalUrl(url));
    show($("session-result"), "Sign-in opened in the browser; press Check when it is done.", "");
  } catch (reason) {
    show($("session-result"), errorText(reason), "error");
  }
}

// ---- local database ------------------------------------------------------------

const prepTimesQuery = `WITH menu(item, station, minutes) AS (
  VALUES ('Ribeye', 'Grill', 14), ('Margherita', 'Oven', 9), ('Tomato soup', 'Stove', 6),
         ('Fries', 'Fryer', 5), ('Caesar salad', 'Cold', 4))
SELECT item, station, minutes FROM menu WHERE minutes >= ? ORDER BY minutes DESC`;

function renderRows(rows) {
  const box = $("db-result");
  box.className = "result";
  if (!rows.length) {
    box.textContent = "No rows.";
    return;
  }
  const table = document.createElement("table");
  const cols = Object.keys(rows[0]);
  table.innerHTML = "<thead><tr></tr></thead><tbody></tbody>";
  for (const c of cols) table.tHead.rows[0].append(Object.assign(document.createElement("th"), { textContent: c }));
  for (const row of rows) {
    const tr = table.tBodies[0].insertRow();
    for (const c of cols) tr.insertCell().textContent = row[c] === null ? "NULL" : String(row[c]);
  }
  box.replaceChildren(table);
}

async function dbCall(command, run, onValue) {
  try {
    onValue(await shell(command, run));
  } catch (reason) {
    show($("db-result"), errorText(reason), "error");
  }
}

// ---- wiring --------------------------------------------------------------------

function wire() {
  $("route").textContent = location.pathname;
  $("hub-start").onclick = async () => {
    const port = $("hub-port").value.trim();
    try {
      renderHub(await shell("start_embedded_hub", () => tovira.startEmbeddedHub({ port: port === "" ? null : Number(port) })));
    } catch (reason) {
      $("hub-url").textContent = errorText(reason);
    }
    await refresh();
  };
  $("hub-stop").onclick = async () => {
    try {
      renderHub(await shell("stop_embedded_hub", tovira.stopEmbeddedHub));
    } catch (reason) {
      $("hub-url").textContent = errorText(reason);
    }
  };
  $("ticket-dispatch").onclick = dispatchTicket;
  $("ticket-clear").onclick = clearTickets;

  $("print-receipt").onclick = () =>
    printerCall("print_raw_lan", (printer) => tovira.printRawLan({ ...printer, data: receiptBytes() }), () => "Receipt sent.");
  $("kick-drawer").onclick = () =>
    printerCall("kick_cash_drawer_lan", (printer) => tovira.kickCashDrawerLan({ ...printer, pin: Number($("drawer-pin").value) }),
      () => "Drawer kicked.");
  $("probe-printer").onclick = () =>
    printerCall("check_printer_online", tovira.checkPrinterOnline, (online) => (online ? "Printer is online." : "Printer does not answer."));

  $("session-check").onclick = checkSession;
  $("session-clear").onclick = clearSession;
  $("session-signin").onclick = browserSignIn;

  // A database object for the name in the field, loaded or not: the shell
  // answers for one it has not loaded.
  const db = () => new tovira.Database($("db-name").value);
  $("db-load").onclick = () =>
    dbCall("plugin:sql|load", () => tovira.Database.load($("db-name").value), (loaded) => show($("db-result"), `Loaded ${loaded.path}.`, "ok"));
  $("db-query").onclick = () => dbCall("plugin:sql|select", () => db().select(prepTimesQuery, [0]), renderRows);
  // Pages have no write command; this shows the shell's refusal.
  $("db-execute").onclick = () =>
    dbCall("plugin:sql|execute",
      () => tovira.invoke("plugin:sql|execute", { db: db().path, query: "CREATE TABLE IF NOT EXISTS bumps(id INTEGER)", values: [] }),
      (v) => show($("db-result"), `Changed ${v[0]} rows.`, "ok"));
  $("db-close").onclick = () => dbCall("plugin:sql|close", () => db().close(), () => show($("db-result"), "Closed.", ""));

  $("win-open").onclick = async () => {
    try {
      const request = { label: $("win-label").value, title: "Tovira KDS — Expo", url: $("win-url").value };
      await shell("open_secondary_window", () => tovira.openSecondaryWindow(request));
      show($("win-result"), "Window open.", "ok");
    } catch (reason) {
      show($("win-result"), errorText(reason), "error");
    }
  };
  $("ext-open").onclick = async () => {
    try {
      const url = $("ext-url").value;
      await shell("open_external_url", () => tovira.openExternalUrl(url));
      show($("win-result"), "Link handed to the system.", "ok");
    } catch (reason) {
      show($("win-result"), errorText(reason), "error");
    }
  };
}

// ---- this window -------------------------------------------------------------

const yesNo = (value) => (value ? "yes" : "no");
const sizeText = ({ width, height }) => `${width} × ${height}`;
const pointText = ({ x, y }) => `${x}, ${y}`;
const monitorText = (m) =>
  m === null ? "none" : `${m.name ?? "unnamed"} · ${sizeText(m.size)} at ${pointText(m.position)} · ×${m.scaleFactor}`;

// Each row asks the calling window one or more queries; a failing row shows
// its rejection text and the others still fill in.
const windowFacts = [
  ["Title", (w) => w.title()],
  ["Inner size", async (w) => sizeText(await w.innerSize())],
  ["Outer size", async (w) => sizeText(await w.outerSize())],
  ["Inner position", async (w) => pointText(await w.innerPosition())],
  ["Outer position", async (w) => pointText(await w.outerPosition())],
  ["Scale factor", async (w) => String(await w.scaleFactor())],
  ["Theme", async (w) => (await w.theme()) ?? "not set"],
  ["Focused", async (w) => yesNo(await w.isFocused())],
  ["State", async (w) => {
    const [maximized, minimized, fullscreen, visible] =
      await Promise.all([w.isMaximized(), w.isMinimized(), w.isFullscreen(), w.isVisible()]);
    const states = [maximized && "maximized", minimized && "minimized", fullscreen && "fullscreen"].filter(Boolean);
    return `${states.join(", ") || "normal"} · ${visible ? "visible" : "hidden"}`;
  }],
  ["Monitor", async (w) => monitorText(await w.currentMonitor())],
  ["Primary", async (w) => monitorText(await w.primaryMonitor())],
  ["Monitors", async (w) => {
    const monitors = await w.availableMonitors();
    return `${monitors.length}: ${monitors.map((m) => m.name ?? "unnamed").join(", ")}`;
  }],
  ["Cursor", async (w) => pointText(await w.cursorPosition())],
  ["Windows", async (w) => (await w.getAllWindows()).join(", ")],
  ["Web views", async () => (await tovira.webview.getAllWebviews()).map((v) => `${v.label} in ${v.windowLabel}`).join(", ")],
];

function buildFacts() {
  const list = $("win-facts");
  for (const [name] of windowFacts) {
    list.append(Object.assign(document.createElement("dt"), { textContent: name }),
      Object.assign(document.createElement("dd"), { textContent: "—" }));
  }
}

const windowView = { running: false, again: false, timer: 0, reason: "" };

async function refreshWindow(reason) {
  if (windowView.running) {
    windowView.again = true;
    windowView.reason = reason;
    return;
  }
  windowView.running = true;
  const me = tovira.windowQueries;
  const cells = $("win-facts").querySelectorAll("dd");
  const results = await Promise.allSettled(windowFacts.map(([, ask]) => ask(me)));
  const texts = results.map((r) => (r.status === "fulfilled" ? null : errorText(r.reason)));
  // Outside the shell every row fails alike: say it once.
  const sameFailure = texts.every((t) => t !== null && t === texts[0]);
  results.forEach((result, at) => {
    cells[at].textContent = texts[at] === null ? result.value : sameFailure ? "—" : texts[at];
    cells[at].className = texts[at] === null || sameFailure ? "" : "error";
  });
  show($("win-updated"), sameFailure ? texts[0] : `Updated ${new Date().toLocaleTimeString()} · ${reason}`, sameFailure ? "error" : "");
  windowView.running = false;
  if (windowView.again) {
    windowView.again = false;
    refreshWindow(windowView.reason);
  }
}

// A drag sends many resize or move events; one refresh per burst is enough.
function refreshWindowSoon(reason) {
  clearTimeout(windowView.timer);
  windowView.timer = setTimeout(() => refreshWindow(reason), 60);
}

async function showAbout() {
  try {
    const [name, version, shellVersion, bundle] = await Promise.all([
      tovira.app.name(), tovira.app.version(), tovira.app.shellVersion(), tovira.app.bundleType(),
    ]);
    $("win-about").textContent = `${name} ${version} · shell ${shellVersion}${bundle ? ` · ${bundle}` : ""}`;
  } catch (reason) {
    $("win-about").textContent = errorText(reason);
  }
}

// ---- events ------------------------------------------------------------------

const eventLimit = 50;
// The panel of this window refreshes on these.
const windowEvents = ["window:resized", "window:moved", "window:focus", "window:blur", "window:theme-changed", "window:scale-changed"];
const pingEvent = "devapp:ping";
let pings = 0;

function logEvent(message) {
  const li = document.createElement("li");
  li.innerHTML = "<b></b> <span></span>";
  const time = new Date();
  li.querySelector("b").textContent =
    `${time.toLocaleTimeString()}.${String(time.getMilliseconds()).padStart(3, "0")} ${message.event}`;
  let payload = JSON.stringify(message.payload);
  if (payload === undefined) payload = "(no payload)";
  li.querySelector("span").textContent = payload.length > 300 ? `${payload.slice(0, 300)}…` : payload;
  $("events").prepend(li);
  while ($("events").children.length > eventLimit) $("events").lastChild.remove();
}

async function listenToEvents() {
  const onEvent = (message) => {
    logEvent(message);
    if (windowEvents.includes(message.event)) refreshWindowSoon(`after ${message.event}`);
  };
  const outcomes = await Promise.allSettled([...windowEvents, "window:close-requested", pingEvent].map((name) => tovira.listen(name, onEvent)));
  const failed = outcomes.filter((o) => o.status === "rejected");
  if (failed.length) {
    logCall("plugin:event|listen", errorText(failed[0].reason), true);
    show($("event-state"), "· not listening (see shell calls)", "error");
  } else {
    show($("event-state"), `· listening to ${outcomes.length} events`, "");
  }
}

async function emitPing() {
  pings += 1;
  const payload = { count: pings, from: location.pathname, at: new Date().toISOString() };
  try {
    await shell("plugin:event|emit", () => tovira.emit(pingEvent, payload));
  } catch {
    // Already in the calls log, with its reason.
  }
}

// ---- menu bar and tray icon ----------------------------------------------------

// What the stand-in's own menu items do, by item id.
const menuActions = {
  refresh: () => refresh(),
  dispatch: () => dispatchTicket(),
  clear: () => clearTickets(),
  ping: () => emitPing(),
  maximize: () => tovira.windowQueries.internalToggleMaximize(),
  devtools: () => tovira.webview.internalToggleDevtools(),
};

// A 32 x 32 orange-red square for the tray icon.
function trayPixels() {
  const pixels = new Uint8Array(32 * 32 * 4);
  for (let i = 0; i < pixels.length; i += 4) pixels.set([255, 56, 0, 255], i);
  return pixels;
}

async function buildMenus() {
  const states = [];
  try {
    const bar = await shell("plugin:menu|new", () => tovira.menu.create([
      { text: "Kitchen", items: [
        { id: "refresh", text: "Refresh tickets", accelerator: "CmdOrCtrl+R" },
        { id: "dispatch", text: "Dispatch a test ticket", accelerator: "CmdOrCtrl+D" },
        { id: "clear", text: "Clear tickets" },
        { predefined: "separator" },
        { id: "sound", text: "Sound on new tickets", checked: true },
        { predefined: "quit" },
      ] },
      { text: "Edit", items: [{ predefined: "cut" }, { predefined: "copy" }, { predefined: "paste" }, { predefined: "select_all" }] },
      { text: "View", items: [
        { id: "maximize", text: "Maximize or restore", accelerator: "F11" },
        { id: "devtools", text: "Developer tools", accelerator: "CmdOrCtrl+Shift+I" },
        { id: "ping", text: "Emit a ping event" },
      ] },
    ]));
    await shell("plugin:menu|set_as_window_menu", () => tovira.menu.setAsWindowMenu(bar));
    await tovira.menu.onActivated((message) => {
      logEvent(message);
      const run = menuActions[message.payload.id];
      if (run) Promise.resolve(run()).catch((reason) => logCall("menu item", errorText(reason), true));
    });
    states.push("menu bar built through the bridge");
    try {
      const icon = await shell("plugin:image|new", () => tovira.image.create(trayPixels(), 32, 32));
      const trayMenu = await tovira.menu.create([{ id: "refresh", text: "Refresh tickets" }, { id: "dispatch", text: "Dispatch a test ticket" }]);
      await shell("plugin:tray|new", () => tovira.tray.create({ id: "kds", icon, title: "Tovira KDS", tooltip: "Kitchen display", menu: trayMenu }));
      await tovira.tray.onClick(logEvent);
      states.push("tray icon shown");
    } catch (reason) {
      states.push(`no tray icon: ${errorText(reason)}`);
    }
  } catch (reason) {
    states.push(`no menu bar: ${errorText(reason)}`);
  }
  $("native-state").textContent = states.join(" · ");
}

// ---- start ---------------------------------------------------------------------

function tickClock() {
  $("clock").textContent = new Date().toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
}

wire();
buildFacts();
$("win-refresh").onclick = () => refreshWindow("on request");
$("win-maximize").onclick = async () => {
  try {
    await shell("plugin:window|internal_toggle_maximize", () => tovira.windowQueries.internalToggleMaximize());
  } catch {
    // Already in the calls log, with its reason.
  }
};
$("event-emit").onclick = emitPing;
tickClock();
setInterval(tickClock, 10000);
// Outside the shell every call fails once, visibly, and nothing polls.
$("no-bridge").hidden = tovira.hasBridge();
refresh();
if (tovira.hasBridge()) setInterval(() => refresh(true), 3000);
refreshWindow("at start");
showAbout();
listenToEvents();
if (tovira.hasBridge()) buildMenus();
