// The page bridge's installer. The bridge's web-process extension evaluates
// this in every frame's page world before any page script runs, and calls the
// function it yields with the native functions made for that frame. The
// builtins it keeps are therefore the real ones; the page can replace
// window.webkit's contents only for itself, never what the app learns about
// the sender. The same holds for the notes: a wrapper speaks for the frame it
// was made for, whatever the page does to it, and a frame can only ever reach
// its own wrappers or those of frames of its own origin.
//
// The extension runs it only in a fresh window (one without window.webkit): a
// window kept for the next document of its origin keeps its bindings, and its
// builtins may be the page's by then.
(function (natives, replying, noteOpen, note) {
  'use strict';
  const P = Promise, E = Error, S = String, freeze = Object.freeze, define = Object.defineProperty,
        describe = Object.getOwnPropertyDescriptor, apply = Reflect.apply, later = setTimeout;
  // A body with a lone surrogate has no exact UTF-8 form: it crosses as "not text".
  const isWellFormed = S.prototype.isWellFormed;
  const exactText = function (body) { return typeof body === 'string' && apply(isWellFormed, body, []); };
  const keys = Object.keys(natives);
  const handlers = {};
  for (let i = 0; i < keys.length; i++) {
    const native = natives[keys[i]];
    const post = replying[keys[i]]
      ? function postMessage(body) {
          const exact = exactText(body);
          return new P(function (resolve, reject) { native(body, exact, resolve, function (m) { reject(new E(m)); }); });
        }
      : function postMessage(body) { native(body, exactText(body)); };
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
  // The file chooser opens while a click on a file input (or on its label)
  // runs: the user's, the keyboard's, click(), a dispatched click event, also
  // on an input outside the document; or while showPicker() runs. Each of
  // these opens a window (a note "file" with its number) that the note
  // "file-done" of the same number closes once the call has run: the engine's
  // request arrives between the two, so it can only be this frame's.
  if (typeof HTMLInputElement === 'function') {
    const input = HTMLInputElement.prototype;
    const typeOf = describe(input, 'type').get, path = describe(Event.prototype, 'composedPath').value;
    const eventType = describe(Event.prototype, 'type').get;
    const control = typeof HTMLLabelElement === 'function' ? describe(HTMLLabelElement.prototype, 'control').get : undefined;
    // The type getter checks the brand itself: anything but an input throws.
    const isFileInput = function (node) {
      try { return apply(typeOf, node, []) === 'file'; } catch (e) { return false; }
    };
    const folders = describe(input, 'webkitdirectory');
    const foldersOf = folders === undefined ? undefined : folders.get;
    // The file input a click on `node` opens the chooser of, or null.
    const chooserInput = function (node) {
      if (isFileInput(node)) return node;
      if (control === undefined) return null;
      try { const target = apply(control, node, []); return isFileInput(target) ? target : null; } catch (e) { return null; }
    };
    const opensChooser = function (node) { return chooserInput(node) !== null; };
    // A directory input asks for a folder: its notes say so (" folder").
    const asksFolder = function (node) {
      if (foldersOf === undefined) return false;
      try { return apply(foldersOf, chooserInput(node), []) === true; } catch (e) { return false; }
    };
    let calls = 0;
    const opening = function (node) {
      const id = S(++calls) + (asksFolder(node) ? ' folder' : '');
      note('file', id);
      return id;
    };
    const done = function (id) { note('file-done', id); };
    const around = function (node, run) {
      const id = opening(node);
      try { return run(); } finally { done(id); }
    };
    wrap(input, 'showPicker', function (showPicker) {
      return function showPicker_() {
        const self = this, args = arguments;
        return isFileInput(self) ? around(self, function () { return apply(showPicker, self, args); }) : apply(showPicker, self, args);
      };
    });
    wrap(typeof HTMLElement === 'function' ? HTMLElement.prototype : undefined, 'click', function (click) {
      return function click_() {
        const self = this, args = arguments;
        return opensChooser(self) ? around(self, function () { return apply(click, self, args); }) : apply(click, self, args);
      };
    });
    wrap(typeof EventTarget === 'function' ? EventTarget.prototype : undefined, 'dispatchEvent', function (dispatch) {
      return function dispatchEvent_(event) {
        const self = this, args = arguments;
        let isClick = false;
        try { isClick = apply(eventType, event, []) === 'click'; } catch (e) { isClick = false; }
        return isClick && opensChooser(self) ? around(self, function () { return apply(dispatch, self, args); })
                                             : apply(dispatch, self, args);
      };
    });
    // A click that reaches the window (the user's, the keyboard's): the
    // input's own behaviour runs after every listener, within this task.
    window.addEventListener('click', function (event) {
      const nodes = apply(path, event, []);
      if (nodes.length > 0 && opensChooser(nodes[0])) {
        const id = opening(nodes[0]);
        apply(later, window, [function () { done(id); }, 0]);
      }
    }, true);
  }
})
