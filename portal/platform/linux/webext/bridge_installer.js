// The page bridge's installer. The bridge's web-process extension evaluates
// this in every frame's page world before any page script runs, and calls the
// function it yields with the native functions made for that frame. The
// builtins it keeps are therefore the real ones; the page can replace
// window.webkit's contents only for itself, never what the app learns about
// the sender. The same holds for the notes: a wrapper speaks for the frame it
// was made for, whatever the page does to it, and a frame can only ever reach
// its own wrappers or those of frames of its own origin.
(function (natives, replying, noteOpen, note) {
  'use strict';
  // A window kept for the next document of its origin is cleared again: its
  // bindings are still the right ones.
  if (Object.getOwnPropertyDescriptor(window, 'webkit') !== undefined) return;
  const P = Promise, E = Error, S = String, freeze = Object.freeze, define = Object.defineProperty,
        describe = Object.getOwnPropertyDescriptor, apply = Reflect.apply;
  const keys = Object.keys(natives);
  const handlers = {};
  for (let i = 0; i < keys.length; i++) {
    const native = natives[keys[i]];
    const post = replying[keys[i]]
      ? function postMessage(body) { return new P(function (resolve, reject) { native(body, resolve, function (m) { reject(new E(m)); }); }); }
      : function postMessage(body) { native(body); };
    handlers[keys[i]] = freeze({ postMessage: post });
  }
  define(window, 'webkit', { value: freeze({ messageHandlers: freeze(handlers) }), enumerable: false, configurable: false, writable: false });
  // Replaces owner[name] by make(original), keeping how the property looks.
  const wrap = function (owner, name, make) {
    const found = owner ? describe(owner, name) : undefined;
    if (found === undefined || typeof found.value !== 'function') return;
    define(owner, name, { value: make(found.value), enumerable: found.enumerable, configurable: found.configurable, writable: found.writable });
  };
  wrap(window, 'open', function (open) {
    return function open_(url) { noteOpen(url === undefined ? '' : S(url)); return apply(open, window, arguments); };
  });
  // The message is made a string once, here: what the app is told is what
  // the engine shows. The engine's own function always runs for this window.
  const text = function (args, index) { return args.length <= index || args[index] === undefined ? '' : S(args[index]); };
  wrap(window, 'alert', function (alert) {
    return function alert_() { const message = text(arguments, 0); note('alert', message); return apply(alert, window, [message]); };
  });
  wrap(window, 'confirm', function (confirm) {
    return function confirm_() { const message = text(arguments, 0); note('confirm', message); return apply(confirm, window, [message]); };
  });
  wrap(window, 'prompt', function (prompt) {
    return function prompt_() {
      const message = text(arguments, 0), initial = text(arguments, 1);
      note('prompt', message);
      return apply(prompt, window, [message, initial]);
    };
  });
  if (typeof MediaDevices === 'function') {
    wrap(MediaDevices.prototype, 'getUserMedia', function (getUserMedia) {
      return function getUserMedia_() { note('media', ''); return apply(getUserMedia, this, arguments); };
    });
  }
  // The file chooser opens from a click on a file input (a label's, the
  // keyboard's and script's clicks included) or from showPicker().
  if (typeof HTMLInputElement === 'function') {
    const input = HTMLInputElement.prototype;
    const typeOf = describe(input, 'type').get, path = describe(Event.prototype, 'composedPath').value;
    const isFileInput = function (node) {
      try { return node instanceof HTMLInputElement && apply(typeOf, node, []) === 'file'; } catch (e) { return false; }
    };
    wrap(input, 'showPicker', function (showPicker) {
      return function showPicker_() { if (isFileInput(this)) note('file', ''); return apply(showPicker, this, arguments); };
    });
    window.addEventListener('click', function (event) {
      const nodes = apply(path, event, []);
      if (nodes.length > 0 && isFileInput(nodes[0])) note('file', '');
    }, true);
  }
})
