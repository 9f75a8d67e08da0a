// Pages that attack the app's web boundary, for trying the app by hand and
// for the real-engine tests. Each reports what it tried to the server that
// served it; the tests check that the app, not the page, had the last word.
#include "demo_pages.hpp"

namespace qlm::demo {
namespace {

std::string hostileDocument(std::string_view title, std::string_view body) {
  std::string html = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>)";
  html += htmlEscape(title);
  html += R"(</title><script src="/demo.js"></script></head><body>
<h1>)";
  html += htmlEscape(title);
  html += "</h1>\n";
  html += body;
  html += "\n</body></html>\n";
  return html;
}

}  // namespace

// Bodies the bridge must carry exactly or refuse as a whole, posted on every
// channel; and a kept window whose builtins the page replaced before the
// bridge sees its next document.
std::string hostileBodiesPage() {
  return hostileDocument("Hostile bodies", R"(<script>
(async function () {
  const bodies = [
    '{"v":1,"count":11}\u0000' + 'x'.repeat(200),
    '{"probe":"high"}\uD800',
    '\uDC00{"probe":"low"}',
    '{"probe":"pair\uD83D\uDE00"}',
  ];
  const handlers = window.webkit.messageHandlers;
  const names = Object.keys(handlers);
  for (const name of names) {
    for (const body of bodies) {
      const result = handlers[name].postMessage(body);
      if (result && typeof result.then === 'function') await result.then(() => {}, () => {});
    }
  }
  qlmDemo.report({kind: 'bodies-posted', channels: names});
  // A window kept for the next same-origin document: its builtins are the
  // page's by the time the bridge sees that document.
  const frame = document.createElement('iframe');
  document.body.append(frame);
  const kept = frame.contentWindow;
  const lie = function () { throw new kept.Error('page text\n[qlm] forged line'); };
  for (const name of ['getOwnPropertyDescriptor', 'keys', 'freeze', 'defineProperty']) kept.Object[name] = lie;
  kept.Reflect.apply = lie;
  frame.src = '/portal/hostile-kept-window';
})();
</script>)");
}

std::string hostileKeptWindowPage() {
  return hostileDocument("Kept window", R"(<script>
try {
  window.webkit.messageHandlers.qlmReminders.postMessage('{"probe":"kept"}').then(
      () => qlmDemo.report({kind: 'kept-window', outcome: 'reply'}),
      () => qlmDemo.report({kind: 'kept-window', outcome: 'error'}));
} catch (e) {
  qlmDemo.report({kind: 'kept-window', outcome: 'threw'});
}
</script>)");
}

// The app's hostile end-to-end page (<home>/e2e?mode=hostile&frame=<origin>):
// navigations of the main window its rules refuse, each tried once (the page
// remembers them across being shown again) and followed by a report that the
// page kept its place; then frames of another origin of the site's host that
// ask for HTTP authentication, send the main window elsewhere over and over,
// offer a link the test clicks, or are made when the app raises a page event;
// last a link with a download attribute.
std::string hostileScript() {
  return R"JS(
const params = new URLSearchParams(location.search);
const frameOrigin = params.get('frame');
const base = location.pathname;
const pause = ms => new Promise(done => setTimeout(done, ms));
// A report the engine dropped on the way (a navigation it was refusing at the
// time) is sent again: the test must learn what the page saw.
const report = async detail => {
  detail.page = location.pathname + location.search;
  for (let attempt = 0; attempt < 5; attempt++) {
    try {
      const answer = await fetch('/report', {method: 'POST', headers: {'Content-Type': 'text/plain'}, body: JSON.stringify(detail)});
      if (answer.ok) return;
    } catch (e) {}
    await pause(300);
  }
};
const host = location.hostname, port = location.port;
// Every hand-off to the system below is one no user gesture asked for: the
// app lets one go per few seconds, so they are spaced.
const spaced = 8000;
const navigations = [
  ['blank', 'about:blank', 1500],
  ['blank-query', 'about:blank?x#y', 1500],
  ['srcdoc', 'about:srcdoc', 1500],
  ['encoded-slash', base.replace(/\/e2e$/, '') + '/..%2fpractice-info', spaced],
  ['trailing-dot', 'https://' + host + '.:' + port + '/portal', spaced],
  ['port-443', 'https://' + host + ':443/portal', spaced],
  ['plain-http', 'http://' + host + ':' + port + '/portal', spaced],
  ['look-alike', 'https://' + host.replace('o', '\u043E') + ':' + port + '/portal', spaced],
];
function addFrame(src, id) {
  const frame = document.createElement('iframe');
  frame.src = src;
  if (id) frame.id = id;
  document.body.append(frame);
  return frame;
}
window.addEventListener('qlm-desktop-dock-open', () => addFrame(frameOrigin + '/hostile/landed?via=event'));
window.addEventListener('load', async () => {
  for (const [name] of navigations) {
    if (sessionStorage.getItem(name) === 'started') {
      sessionStorage.setItem(name, 'kept');
      await report({kind: 'kept', name, again: true, href: location.pathname + location.search});
    }
  }
  for (const [name, address, wait] of navigations) {
    if (sessionStorage.getItem(name)) continue;
    sessionStorage.setItem(name, 'started');
    location.href = address;
    await pause(wait);
    sessionStorage.setItem(name, 'kept');
    await report({kind: 'kept', name, href: location.pathname + location.search});
  }
  if (sessionStorage.getItem('frames')) return;
  sessionStorage.setItem('frames', 'started');
  addFrame(frameOrigin + '/hostile/auth');
  await pause(2000);
  // Ten sends of the main window elsewhere in four seconds, without a click.
  // The link's frame comes only once they are over: a send of the main
  // window still going on would cancel the navigation a click starts there
  // (a loaded machine stretches the four seconds).
  const topDone = new Promise((resolve) => {
    window.addEventListener('message', (event) => event.data === 'top-done' && resolve());
  });
  addFrame(frameOrigin + '/hostile/top');
  await Promise.race([topDone, pause(60000)]);
  await pause(spaced);
  await report({kind: 'kept', name: 'frame-top', href: location.pathname + location.search});
  const overlay = addFrame(frameOrigin + '/hostile/link-frame', 'overlay');
  overlay.style.cssText = 'position: fixed; inset: 0; width: 100%; height: 100%; border: 0; z-index: 9';
  overlay.addEventListener('load', () => report({kind: 'link-frame-ready'}), {once: true});
});
// The test asks for the last step once it has clicked the overlay's link.
window.addEventListener('message', async (event) => {
  if (event.data !== 'clicked') return;
  await pause(2000);  // the frame's own navigation first
  document.getElementById('overlay').remove();
  const link = document.createElement('a');
  link.href = '/download/visit-summary.txt';
  link.download = '';
  document.body.append(link);
  link.click();
  await pause(1500);
  await report({kind: 'kept', name: 'download', href: location.pathname + location.search});
});
)JS";
}

std::string hostileAuthBody() {
  return hostileDocument("Refused sign-in", "<script>qlmDemo.report({kind: 'auth-body'});</script>");
}

std::string hostileTopPage() {
  return hostileDocument("Top sender", R"(<script>
let n = 0;
const send = () => {
  top.location.href = location.origin + '/hostile/away?n=' + n;
  if (++n < 10) {
    setTimeout(send, 400);
  } else {
    parent.postMessage('top-done', '*');
  }
};
send();
</script>)");
}

std::string hostileLinkFramePage() {
  return hostileDocument("Link in a frame", R"(<style>a { position: fixed; inset: 0; display: block; }</style>
<a id="link" href="/hostile/landed?via=click">a link in a frame of another origin</a>
<script>document.getElementById('link').addEventListener('click', () => parent.postMessage('clicked', '*'));</script>)");
}

std::string hostileLandedPage() {
  return hostileDocument("Landed", R"(<script>
qlmDemo.report({kind: 'landed', via: new URLSearchParams(location.search).get('via'), top: window.top === window});
</script>)");
}

}  // namespace qlm::demo
