#include "host/shell/bridge_script.h"

#include <nlohmann/json.hpp>

namespace quavrix::shell {

namespace {

// Replies arrive as {"value": …} or {"error": "…"}; an error rejects the
// promise with the plain string. Listeners receive {event, id, payload}.
// The channel and admission function names come first, as JSON strings.
// Calls wait until the host has admitted this document (its load committed
// on the app origin) and then carry the document's key.
constexpr std::string_view head = R"JS(
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[channelName];
  if (window.quavrixHost || !channel) return;
  const postRaw = channel.postMessage.bind(channel);
  let key = '';
  let admit;
  const admitted = new Promise((resolve) => (admit = resolve));
  Object.defineProperty(window, admitName, {
    value: (k) => {
      key = String(k);
      admit();
    },
  });
  const post = async (wire) => {
    await admitted;
    return postRaw(key + ':' + wire);
  };
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const hasOwn = Object.prototype.hasOwnProperty;

  async function invoke(cmd, args) {
    let wire;
    try {
      wire = stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      throw String(e);
    }
    const reply = parse(await post(wire));
    if (hasOwn.call(reply, 'error')) throw reply.error;
    return reply.value;
  }

  const handlers = new Map();
  async function listen(event, handler) {
    if (typeof handler !== 'function') throw 'listen needs a handler function';
    const id = await invoke('plugin:event|listen', { event: String(event) });
    handlers.set(id, { event: String(event), handler });
    return () => {
      handlers.delete(id);
      return invoke('plugin:event|unlisten', { event: String(event), eventId: id });
    };
  }
  const deliver = (message) => {
    for (const [id, entry] of handlers) {
      if (entry.event !== message.event) continue;
      try {
        entry.handler({ event: message.event, id, payload: message.payload });
      } catch (e) {
        console.error(e);
      }
    }
  };
  // A burst of host events comes as one script; listeners still see one
  // event per call, in the order the host emitted them.
  Object.defineProperty(window, '__quavrixHostDeliverAll', {
    value: (messages) => {
      for (const message of messages) deliver(message);
    },
  });

  const call = (facility, op, args) => invoke(`plugin:${facility}|${op}`, args);
  const host = {
    invoke,
    listen,
    app: {
      getName: () => call('app', 'name'),
      getVersion: () => call('app', 'version'),
      getIdentifier: () => call('app', 'identifier'),
      getShellVersion: () => call('app', 'shell_version'),
      getBundleType: () => call('app', 'bundle_type'),
    },
    event: {
      listen,
      emit: (event, payload) => call('event', 'emit', { event, payload }),
      emitTo: (target, event, payload) => call('event', 'emit_to', { target, event, payload }),
    },
    window: {
      label: 'main',
      title: () => call('window', 'title', { label: 'main' }),
      innerSize: () => call('window', 'inner_size', { label: 'main' }),
      outerSize: () => call('window', 'outer_size', { label: 'main' }),
      scaleFactor: () => call('window', 'scale_factor', { label: 'main' }),
      isMaximized: () => call('window', 'is_maximized', { label: 'main' }),
      isFullscreen: () => call('window', 'is_fullscreen', { label: 'main' }),
      isResizable: () => call('window', 'is_resizable', { label: 'main' }),
      close: () => call('window', 'close', { label: 'main' }),
      setSize: (width, height) => call('window', 'set_size', { label: 'main', value: { width, height } }),
      hide: () => call('window', 'hide', { label: 'main' }),
    },
    webview: { getAll: () => call('webview', 'get_all_webviews') },
    path: {
      basename: (path, ext) => call('path', 'basename', { path, ext }),
      dirname: (path) => call('path', 'dirname', { path }),
      extname: (path) => call('path', 'extname', { path }),
      join: (...paths) => call('path', 'join', { paths }),
    },
    image: {},
    menu: {},
    tray: {},
    resources: { close: (rid) => call('resources', 'close', { rid }) },
    mocks: {},
)JS";

constexpr std::string_view tail = R"JS(  };
  for (const value of Object.values(host)) {
    if (value && typeof value === 'object') Object.freeze(value);
  }
  Object.defineProperty(window, 'quavrixHost', { value: Object.freeze(host), enumerable: true });
})()JS";

}  // namespace

std::string bridge_script(const std::vector<std::string_view>& namespaces) {
    // Both are plain ASCII names; dump() quotes them as JS string literals.
    std::string out = "((channelName, admitName) => {";
    out += head;
    for (std::string_view ns : namespaces) {
        out += "    ";
        out += ns;
        out += ",\n";
    }
    out += tail;
    out += nlohmann::json(std::string(script_channel)).dump() + ", " +
           nlohmann::json(std::string(admit_function)).dump() + ");\n";
    return out;
}

std::string admission_script(std::string_view key) {
    const std::string name = nlohmann::json(std::string(admit_function)).dump();
    return "(() => { const admit = window[" + name + "]; if (typeof admit === 'function') admit(" +
           nlohmann::json(std::string(key)).dump() + "); })();";
}

}  // namespace quavrix::shell
