#include "shell/gtk/bridge_scripts.hpp"

namespace tovira::shell::gtk {

// Calls travel as [id, command, kind, data] where kind "j" carries the
// arguments as JSON text and "b" a Uint8Array of raw bytes. The native side
// answers each call with the JSON text {"ok":true,"value":...} or
// {"ok":false,"error":"..."}, parsed once in the page world.
const char* const kIsolatedWorldScript = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers.tovira;
  const stringify = JSON.stringify;
  const channel = new MessageChannel();
  const port = channel.port1;
  port.onmessage = (event) => {
    const call = event.data;
    if (!Array.isArray(call) || call.length !== 4) return;
    const id = call[0];
    handler.postMessage([call[1], call[2], call[3], location.href, window === window.top]).then(
      (reply) => port.postMessage([id, reply]),
      (error) => port.postMessage(
          [id, stringify({ok: false, error: String(error && error.message || error)})]));
  };
  window.postMessage('tovira-bridge-port', '/', [channel.port2]);
})();)JS";

const char* const kPageWorldScript = R"JS((() => {
  'use strict';
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const isView = ArrayBuffer.isView;
  const pending = new Map();
  const waiting = [];
  let port = null;
  let lastId = 0;

  const settle = (event) => {
    const id = event.data[0];
    const call = pending.get(id);
    if (call === undefined) return;
    pending.delete(id);
    const answer = parse(event.data[1]);
    if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.error);
  };

  window.addEventListener('message', (event) => {
    if (port !== null || event.source !== window || event.data !== 'tovira-bridge-port' ||
        event.ports.length !== 1) return;
    event.stopImmediatePropagation();
    port = event.ports[0];
    port.onmessage = settle;
    for (const [call, transfer] of waiting) port.postMessage(call, transfer);
    waiting.length = 0;
  }, true);

  const send = (call, transfer) => {
    if (port !== null) port.postMessage(call, transfer);
    else waiting.push([call, transfer]);
  };

  const bytesOf = (args) => {
    if (args instanceof ArrayBuffer) return new Uint8Array(args.slice(0));
    return new Uint8Array(args.buffer.slice(args.byteOffset, args.byteOffset + args.byteLength));
  };

  const invoke = (command, args) => new Promise((resolve, reject) => {
    const id = ++lastId;
    const name = String(command);
    let call;
    let transfer = [];
    if (args instanceof ArrayBuffer || isView(args)) {
      const bytes = bytesOf(args);
      call = [id, name, 'b', bytes];
      transfer = [bytes.buffer];
    } else {
      let text;
      try {
        text = args === undefined ? '{}' : stringify(args);
      } catch (error) {
        reject(String(error && error.message || error));
        return;
      }
      call = [id, name, 'j', text === undefined ? 'null' : text];
    }
    pending.set(id, {resolve, reject});
    send(call, transfer);
  });

  Object.defineProperty(window, '__TOVIRA_IPC__', {
    value: Object.freeze({invoke}),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();)JS";

}  // namespace tovira::shell::gtk
