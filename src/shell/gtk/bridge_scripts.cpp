#include "shell/gtk/bridge_scripts.hpp"

namespace tovira::shell::gtk {

// The two worlds of a frame share its DOM, so they talk through events on the
// frame's window, dispatched synchronously and carrying only strings (strings
// pass between worlds as they are; objects would not). A call travels as
// "id:kind:length:" followed by the command name of that length and the data:
// for kind "j" the arguments as JSON text, for kind "b" raw bytes, one character
// per byte (the length counts UTF-16 code units, as JavaScript does). The
// bridge world replaces the id with the document's origin before
// passing the call on (see bridge_message.hpp). The answer travels as "id\n"
// followed by the native side's JSON text {"ok":true,"value":...} or
// {"ok":false,"error":"..."}.
//
// Only scripts with access to this window can dispatch these events: its own
// page and same-origin frames, which could call its bridge directly anyway.
const char* const kBridgeWorldScript = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers.tovira;
  const stringify = JSON.stringify;
  const answer = (id, text) =>
      window.dispatchEvent(new CustomEvent('tovira-answer', {detail: id + '\n' + text}));
  window.addEventListener('tovira-call', (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    const idEnd = call.indexOf(':');
    if (idEnd < 0) return;
    const id = call.slice(0, idEnd);
    // The document's origin is read here, in this world, for every call: page
    // script cannot change it. Sandboxed documents report "null".
    handler.postMessage(self.origin + '\n' + call.slice(idEnd + 1)).then(
        (text) => answer(id, text),
        (error) => answer(id, stringify({ok: false, error: String(error && error.message || error)})));
  });
})();)JS";

const char* const kPageWorldScript = R"JS((() => {
  'use strict';
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const fromCharCode = String.fromCharCode;
  const isView = ArrayBuffer.isView;
  const Event = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent.bind(window);
  const pending = new Map();
  let lastId = 0;

  window.addEventListener('tovira-answer', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const cut = text.indexOf('\n');
    const id = Number(text.slice(0, cut));
    const call = pending.get(id);
    if (call === undefined) return;
    pending.delete(id);
    const answer = parse(text.slice(cut + 1));
    if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.error);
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

  Object.defineProperty(window, '__TOVIRA_IPC__', {
    value: Object.freeze({invoke}),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();)JS";

}  // namespace tovira::shell::gtk
