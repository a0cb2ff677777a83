// Stand-in kitchen display: drives every native command of the workstation
// shell and the embedded hub's HTTP routes, showing each answer as it came.
"use strict";

const $ = (id) => document.getElementById(id);
const bridge = window.__TOVIRA_IPC__;
const state = { hubPort: 4040, hubRunning: false };

function logCall(command, outcome, isError) {
  const li = document.createElement("li");
  const time = new Date().toLocaleTimeString();
  li.innerHTML = `<b></b> <span></span>`;
  li.querySelector("b").textContent = `${time} ${command}`;
  const span = li.querySelector("span");
  span.textContent = isError ? `rejected: ${outcome}` : `→ ${JSON.stringify(outcome)}`;
  if (isError) span.className = "error";
  $("log").prepend(li);
  while ($("log").children.length > 60) $("log").lastChild.remove();
}

// Every shell call goes through here, so every answer and every rejection
// text reaches the log unchanged. Routine refreshes log only their failures.
async function invoke(command, args, { quiet = false } = {}) {
  if (!bridge) throw "the workstation shell bridge is not available";
  try {
    const value = await bridge.invoke(command, args);
    if (!quiet) logCall(command, value, false);
    return value;
  } catch (reason) {
    logCall(command, reason, true);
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
    renderHub(await invoke("get_embedded_hub_status", {}, { quiet }));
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

async function printerCall(command, extra, describe) {
  const el = $("printer-result");
  try {
    const value = await invoke(command, { ...printerArgs(), ...extra });
    show(el, describe(value), value === false ? "error" : "ok");
  } catch (reason) {
    show(el, errorText(reason), "error");
  }
}

// ---- sign-in -------------------------------------------------------------------

async function checkSession() {
  try {
    const payload = await invoke("check_desktop_auth_session", {});
    show($("session-result"), payload === null ? "Not signed in." : payload, payload === null ? "" : "ok");
  } catch (reason) {
    show($("session-result"), errorText(reason), "error");
  }
}

async function clearSession() {
  try {
    await invoke("clear_desktop_auth_session", {});
    await checkSession();
  } catch (reason) {
    show($("session-result"), errorText(reason), "error");
  }
}

async function browserSignIn() {
  // Stands in for the sign-in service: it ends by sending the browser to the hub.
  const url = `${hubBase()}/auth/callback?access_token=demo-${Date.now()}&refresh_token=demo-refresh`;
  try {
    await invoke("open_external_url", { url });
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

async function dbCall(command, args, onValue) {
  try {
    onValue(await invoke(command, args));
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
      renderHub(await invoke("start_embedded_hub", { port: port === "" ? null : Number(port) }));
    } catch (reason) {
      $("hub-url").textContent = errorText(reason);
    }
    await refresh();
  };
  $("hub-stop").onclick = async () => {
    try {
      renderHub(await invoke("stop_embedded_hub", {}));
    } catch (reason) {
      $("hub-url").textContent = errorText(reason);
    }
  };
  $("ticket-dispatch").onclick = dispatchTicket;
  $("ticket-clear").onclick = clearTickets;

  $("print-receipt").onclick = () => printerCall("print_raw_lan", { data: receiptBytes() }, () => "Receipt sent.");
  $("kick-drawer").onclick = () =>
    printerCall("kick_cash_drawer_lan", { pin: Number($("drawer-pin").value) }, () => "Drawer kicked.");
  $("probe-printer").onclick = () =>
    printerCall("check_printer_online", {}, (online) => (online ? "Printer is online." : "Printer does not answer."));

  $("session-check").onclick = checkSession;
  $("session-clear").onclick = clearSession;
  $("session-signin").onclick = browserSignIn;

  const db = () => $("db-name").value;
  $("db-load").onclick = () => dbCall("plugin:sql|load", { db: db() }, (v) => show($("db-result"), `Loaded ${v}.`, "ok"));
  $("db-query").onclick = () => dbCall("plugin:sql|select", { db: db(), query: prepTimesQuery, values: [0] }, renderRows);
  $("db-execute").onclick = () =>
    dbCall("plugin:sql|execute", { db: db(), query: "CREATE TABLE IF NOT EXISTS bumps(id INTEGER)", values: [] },
      (v) => show($("db-result"), `Changed ${v[0]} rows.`, "ok"));
  $("db-close").onclick = () => dbCall("plugin:sql|close", { db: db() }, () => show($("db-result"), "Closed.", ""));

  $("win-open").onclick = async () => {
    try {
      await invoke("open_secondary_window", { label: $("win-label").value, title: "Tovira KDS — Expo", url: $("win-url").value });
      show($("win-result"), "Window open.", "ok");
    } catch (reason) {
      show($("win-result"), errorText(reason), "error");
    }
  };
  $("ext-open").onclick = async () => {
    try {
      await invoke("open_external_url", { url: $("ext-url").value });
      show($("win-result"), "Link handed to the system.", "ok");
    } catch (reason) {
      show($("win-result"), errorText(reason), "error");
    }
  };
}

function tickClock() {
  $("clock").textContent = new Date().toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
}

wire();
tickClock();
setInterval(tickClock, 10000);
if (!bridge) {
  $("no-bridge").hidden = false;
  for (const b of document.querySelectorAll("button")) b.disabled = true;
} else {
  refresh();
  setInterval(() => refresh(true), 3000);
}
