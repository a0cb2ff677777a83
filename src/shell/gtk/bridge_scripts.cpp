#include "shell/gtk/bridge_scripts.hpp"

#include "support/json_text.hpp"

namespace tovira::shell::gtk {

// The two worlds of a frame share its DOM, so they talk through events on the
// frame's window, dispatched synchronously and carrying only strings (strings
// pass between worlds as they are; objects would not). A call travels as
// "id:kind:length:" followed by the command name of that length and the data:
// for kind "j" the arguments as JSON text, for kind "b" raw bytes, one character
// per byte (the length counts UTF-16 code units, as JavaScript does).
//
// The bridge world gathers the calls of one turn and posts them at its end as
// one message with the document's origin, read in this world for every batch:
// page script cannot change it. Messages are single strings (see
// bridge_message.hpp), the cheapest value to pass. The reply and the claims
// of the calls still running follow reply_ledger.hpp; the answers go to the
// page world as the reply's JSON array, [id, {"ok":true,"value":...}, ...].
//
// Only scripts with access to this window can dispatch these events: its own
// page and same-origin frames, which could call its bridge directly anyway.
namespace {

// The handler's name goes between these two, as a JSON string.
const char* const kBridgeWorldHead = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers[)JS";
const char* const kBridgeWorldRest = R"JS(];
  const post = (message) => handler.postMessage(message);
  const stringify = JSON.stringify;
  const queue = queueMicrotask;
  // This document's token: drawn here, where page script cannot read it, so
  // what this document registers can reach no other.
  const token = (() => {
    const bytes = crypto.getRandomValues(new Uint8Array(16));
    let text = '';
    for (const byte of bytes) text += (byte + 256).toString(16).slice(1);
    return text;
  })();
  let calls = null;
  let waiting = false;

  const deliver = (answers) => {
    if (answers !== '[]')
      window.dispatchEvent(new CustomEvent('tovira-answer', {detail: answers}));
  };
  const fail = (ids, error) => {
    const text = String(error && error.message || error);
    const answers = [];
    for (const id of ids) answers.push(id, {ok: false, error: text});
    deliver(stringify(answers));
  };
  const idsOf = (calls) => calls.map((call) => Number(call.slice(0, call.indexOf(':'))));
  // `ids` gives the calls a message carried or claimed, for a refusal.
  const answered = (ids) => (reply) => {
    if (typeof reply !== 'string' || reply.startsWith('!')) {
      fail(ids(), typeof reply === 'string' ? reply.slice(1) : 'the IPC call was not answered');
      return;
    }
    const cut = reply.indexOf('\n');
    if (cut > 0) {
      // Claimed first, so the native side can answer while this world is
      // still handing over the answers that came.
      const tickets = [];
      const claimed = [];
      for (const pair of reply.slice(0, cut).split(' ')) {
        const colon = pair.indexOf(':');
        tickets.push(pair.slice(0, colon));
        claimed.push(Number(pair.slice(colon + 1)));
      }
      send('w\n' + tickets.join(' '), () => claimed);
    }
    deliver(reply.slice(cut + 1));
  };
  const send = (message, ids) => {
    try {
      post(message).then(answered(ids), (error) => fail(ids(), error));
    } catch (error) {
      fail(ids(), error);
    }
  };
  // One wait for events stays open while the document wants them; each
  // answer carries every message due and is followed by the next wait.
  const wait = () => {
    const stop = () => { waiting = false; };
    try {
      post('e\n' + self.origin + '\n' + token).then((reply) => {
        if (typeof reply !== 'string' || reply.startsWith('!')) {
          stop();
          return;
        }
        wait();
        window.dispatchEvent(new CustomEvent('tovira-event', {detail: reply}));
      }, stop);
    } catch (error) {
      stop();
    }
  };
  window.addEventListener('tovira-wait', () => {
    if (waiting) return;
    waiting = true;
    wait();
  });
  window.addEventListener('pagehide', () => {
    waiting = false;
    try {
      post('g\n' + token);
    } catch (error) {
    }
  });
  const flush = () => {
    const sent = calls;
    calls = null;
    // Sandboxed documents report "null".
    let message = 'c\n' + self.origin + '\n' + token + '\n';
    for (const call of sent) message += call.length + ':' + call;
    send(message, () => idsOf(sent));
  };
  window.addEventListener('tovira-call', (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    if (calls === null) {
      calls = [];
      queue(flush);
    }
    // A lone surrogate has no UTF-8 form and would cut the message short; as
    // U+FFFD it keeps its one unit.
    calls.push(call.toWellFormed());
  });
})();)JS";

}  // namespace

std::string bridge_world_script() {
  return kBridgeWorldHead + json_string(kBridgeHandler) + kBridgeWorldRest;
}

const char* const kPageWorldScript = R"JS((() => {
  'use strict';
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const fromCharCode = String.fromCharCode;
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const Event = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent.bind(window);
  const pending = new Map();
  let lastId = 0;

  window.addEventListener('tovira-answer', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    let answers;
    try {
      answers = parse(text);
    } catch (error) {
      return;
    }
    if (!isArray(answers)) return;
    for (let at = 0; at + 1 < answers.length; at += 2) {
      const call = pending.get(answers[at]);
      const answer = answers[at + 1];
      if (call === undefined || answer === null || typeof answer !== 'object') continue;
      pending.delete(answers[at]);
      if (answer.ok) call.resolve(answer.value);
      else call.reject(answer.error);
    }
  });

  const byteString = (bytes) => {
    let text = '';
    for (let at = 0; at < bytes.length; at += 8192)
      text += fromCharCode.apply(null, bytes.subarray(at, at + 8192));
    return text;
  };

  const invoke = (command, args) => new Promise((resolve, reject) => {
    const name = String(command);
    let kind = 'j';
    let data;
    try {
      if (args instanceof ArrayBuffer) {
        kind = 'b';
        data = byteString(new Uint8Array(args));
      } else if (isView(args)) {
        kind = 'b';
        data = byteString(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      } else {
        data = args === undefined ? '{}' : stringify(args);
        if (data === undefined) data = 'null';
      }
    } catch (error) {
      reject(String(error && error.message || error));
      return;
    }
    const id = ++lastId;
    pending.set(id, {resolve, reject});
    dispatch(new Event('tovira-call', {detail: id + ':' + kind + ':' + name.length + ':' + name + data}));
  });

  // Event handlers by id. The native side delivers, through this document's
  // bridge world, "tovira-event" with a JSON array of {event, listeners,
  // payload}, listeners being [handler, id] pairs; each handler gets {event,
  // id, payload}, in the order the events were emitted. A document with a
  // handler asks its bridge world to wait for events.
  const callbacks = new Map();
  let lastCallback = 0;
  const transformCallback = (callback, once = false) => {
    if (typeof callback !== 'function') throw new TypeError('callback must be a function');
    const id = ++lastCallback;
    callbacks.set(id, {callback, once: Boolean(once)});
    dispatch(new Event('tovira-wait'));
    return id;
  };
  const unregisterCallback = (id) => { callbacks.delete(id); };
  window.addEventListener('tovira-event', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    let messages;
    try {
      messages = parse(text);
    } catch (error) {
      return;
    }
    if (!isArray(messages)) return;
    for (const message of messages) {
      if (message === null || typeof message !== 'object' || !isArray(message.listeners)) continue;
      for (const [handler, id] of message.listeners) {
        const entry = callbacks.get(handler);
        if (entry === undefined) continue;
        if (entry.once) callbacks.delete(handler);
        try {
          entry.callback({event: message.event, id, payload: message.payload});
        } catch (error) {
          queueMicrotask(() => { throw error; });
        }
      }
    }
  });

  Object.defineProperty(window, '__TOVIRA_IPC__', {
    value: Object.freeze({invoke, transformCallback, unregisterCallback}),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();)JS";

}  // namespace tovira::shell::gtk
