// The pages the app's end-to-end test drives. They run by themselves and
// report every outcome to the server that served them (POST /report), so the
// test reads what the page saw without touching the app.
#include "demo_pages.hpp"

namespace qlm::demo {
namespace {

// Builds a whole page around a script. The title is escaped in both places, but the script goes in
// as it is, so it must not contain a closing script tag, which would end the element early.
// demo.js is loaded in the head without defer, so qlmDemo is there by the time the inline script
// runs.
std::string e2eDocument(std::string_view title, std::string_view script) {
  std::string html = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>)";
  html += htmlEscape(title);
  // The rule for #out makes the link that the session run adds last cover the whole window unseen,
  // so a click anywhere on the page hits it.
  html += R"(</title>
<style>
body { font: 15px/1.4 system-ui, sans-serif; margin: 1.5em; color: #1d2733; background: #fdfdf8; }
iframe { width: 45%; height: 120px; border: 1px solid #9ab; }
#log { font: 12px monospace; }
#out { position: fixed; inset: 0; opacity: 0; z-index: 9; }
</style>
<script src="/demo.js"></script>
</head><body>
<h1>)";
  html += htmlEscape(title);
  html += "</h1>\n<ol id=\"log\" reversed></ol>\n<script>\n";
  html += script;
  html += "\n</script>\n</body></html>\n";
  return html;
}

// Shared by the top page, its frames and its child window: posts a body that
// is no JSON on every channel there is (a replying channel must refuse it)
// and a valid badge count, and reports which channels exist and what came back.
constexpr std::string_view probeScript = R"JS(
const channelNames = ['qlmReminders', 'qlmAdminAlerts', 'qlmDoxyPane', 'staffDeviceKey', 'deviceGrant', 'qlmDockBadge'];
function handlers() { return (window.webkit && window.webkit.messageHandlers) || {}; }
function settle(channel, body) {
  const h = handlers()[channel];
  if (!h) return Promise.resolve({channel, outcome: 'missing'});
  let result;
  try { result = h.postMessage(body); } catch (e) { return Promise.resolve({channel, outcome: 'threw', error: String(e)}); }
  if (!result || typeof result.then !== 'function') return Promise.resolve({channel, outcome: 'posted'});
  return result.then(r => ({channel, outcome: 'reply', result: r}),
                     e => ({channel, outcome: 'error', error: e instanceof Error ? e.message : String(e)}));
}
async function probeChannels(where, badgeCount) {
  const present = channelNames.filter(n => handlers()[n] !== undefined);
  const outcomes = [];
  for (const name of channelNames) {
    if (name !== 'qlmDockBadge') outcomes.push(await settle(name, 'not json'));
  }
  outcomes.push(await settle('qlmDockBadge', JSON.stringify({v: 1, count: badgeCount})));
  await qlmDemo.report({kind: 'channels', where, present, outcomes, count: badgeCount});
}
)JS";

// The server drops a command as it hands it out, so a page has to act on what it gets. After a
// command, obey asks again at once and so works off a waiting series in order; only an empty
// answer or a failed fetch brings the 150 ms pause. Each run is awaited before the next fetch, so
// commands do not overlap. The loop has no end of its own, and run must not reject, since that
// would stop it.
constexpr std::string_view commandScript = R"JS(
// The test's next command for this page, or '' (GET /e2e/command of the page's server).
async function nextCommand() {
  try {
    const answer = await fetch('/e2e/command');
    return answer.status === 200 ? await answer.text() : '';
  } catch (e) { return ''; }
}
async function obey(run) {
  for (;;) {
    const command = await nextCommand();
    if (command) await run(command); else await new Promise(done => setTimeout(done, 150));
  }
}
)JS";

// mode=pane&room=<address>: the console's video box (blue, in a green frame
// 8 px wide, always at the same place) and, on the test's commands, the
// pane's messages: the box, bodies the strict reader refuses, boxes with
// numbers no window has, hide, close and status. Every reply is reported,
// and whether this run's session already had the console's cookie.
constexpr std::string_view paneScript = R"JS(
const params = new URLSearchParams(location.search);
const room = params.get('room');
const frame = document.createElement('div');
frame.style.cssText = 'position:fixed;left:60px;top:140px;padding:8px;background:#0f0;z-index:5';
const box = document.createElement('div');
box.style.cssText = 'width:320px;height:200px;background:#00f';
frame.append(box);
function ask(body) {
  const h = handlers().qlmDoxyPane;
  if (!h) return Promise.resolve({outcome: 'missing'});
  return h.postMessage(body).then(r => ({outcome: 'reply', result: r}),
                                  e => ({outcome: 'error', error: e instanceof Error ? e.message : String(e)}));
}
function boxBody(change) {
  const r = box.getBoundingClientRect();
  return JSON.stringify(Object.assign({v: 1, op: 'show', url: room, x: r.left, y: r.top, width: r.width, height: r.height},
                                      change || {}));
}
// Each must be refused by the strict reader: nothing reaches the pane.
const refusedBodies = () => [
  boxBody().replace('"v":1', '"v":2'),
  boxBody().replace('"op":"show"', '"op":"show","extra":1'),
  boxBody().replace(/"x":[^,]+/, '"x":true'),
  boxBody().replace(/"url":"[^"]+"/, '"url":"https://elsewhere.quellmoor.localhost/room"'),
  'not json',
];
// Numbers past any window: the first three are refused, the last two are
// boxes outside the window's content.
const hugeBodies = () => [
  boxBody().replace(/"width":[^,]+/, '"width":1e400'),
  boxBody().replace(/"x":[^,]+/, '"x":-1e308').replace(/"width":[^,]+/, '"width":1e308'),
  boxBody({x: 1e15, y: 1e15}),
  boxBody({x: 99999, y: 99999}),
  boxBody({y: -90000}),
];
// The console's own camera and microphone, started on the test's command
// (under the lock cover, where the app must mute them at once).
let consoleTracks = [];
const consoleTrackStates = () =>
  consoleTracks.map(t => ({device: t.kind, muted: t.muted, live: t.readyState === 'live'}));
const commands = {
  async capture() {
    try {
      const stream = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
      consoleTracks = consoleTracks.concat(stream.getTracks());
      return {outcome: 'capture', tracks: consoleTrackStates()};
    } catch (e) {
      return {outcome: 'capture-refused', error: e.name};
    }
  },
  'console-tracks': async () => ({outcome: 'tracks', tracks: consoleTrackStates()}),
  'end-capture': async () => {
    for (const t of consoleTracks) t.stop();
    return {outcome: 'ended', tracks: consoleTrackStates()};
  },
  show: () => ask(boxBody()),
  hide: () => ask(JSON.stringify({v: 1, op: 'hide'})),
  close: () => ask(JSON.stringify({v: 1, op: 'close'})),
  status: () => ask(JSON.stringify({v: 1, op: 'status'})),
  async refused() {
    const outcomes = [];
    for (const body of refusedBodies()) outcomes.push(await ask(body));
    const h = handlers().qlmDoxyPane;
    if (h) outcomes.push(await h.postMessage(JSON.parse(boxBody())).then(r => ({outcome: 'reply', result: r}),
                                                                         e => ({outcome: 'error', error: e instanceof Error ? e.message : String(e)})));
    return {outcome: 'list', outcomes};
  },
  async huge() {
    const outcomes = [];
    for (const body of hugeBodies()) outcomes.push(await ask(body));
    return {outcome: 'list', outcomes};
  },
};
window.addEventListener('load', async () => {
  document.body.append(frame);
  const hadCookie = document.cookie.split('; ').includes('console-e2e=yes');
  document.cookie = 'console-e2e=yes; max-age=31536000; path=/; secure';
  await qlmDemo.report({kind: 'console', hadCookie});
  obey(async (command) => {
    const run = commands[command];
    const asked = Date.now();
    const result = run ? await run() : {outcome: 'unknown'};
    await qlmDemo.report(Object.assign({kind: 'pane-reply', command, asked}, result));
  });
});
)JS";

// The steps run in a fixed order, with pauses that let one settle before the next. Each place
// posts its own badge count (3 from the page, 5 and 6 from the frames, 7 from the child window),
// so a count tells where it came from. The padded badge body is 17 + 112 = 129 characters long and
// differs from a valid one only in length. The slow load is stopped after 400 ms while the server
// holds it back for 4 seconds, so it cannot have arrived. The link-ready report comes last, once
// the link can be clicked.
constexpr std::string_view sessionScript = R"JS(
const params = new URLSearchParams(location.search);
const base = location.pathname;
const pause = ms => new Promise(done => setTimeout(done, ms));
// Badge bodies in the order posted: only 3 and 150 are valid.
const badgeBodies = [
  '{"v":1,"count":3}', '{"v":1,"count":1000001}', '{"v":1,"count":true}', '{"v":1,"count":2,"kind":"x"}',
  '{"v":2,"count":8}', '{"v":1,"count":9}' + ' '.repeat(129 - 17), '{"v":1,"count":-1}', '{"v":1,"count":2.5}',
];
function addFrame(src) {
  const frame = document.createElement('iframe');
  frame.src = src;
  document.body.append(frame);
}
window.addEventListener('qlm-desktop-dock-open', (event) => {
  if (event.detail && event.detail.target === params.get('last')) setTimeout(() => { location.href = '/signin'; }, 300);
});
window.addEventListener('load', async () => {
  await probeChannels('main', 3);
  const badge = handlers().qlmDockBadge;
  if (badge) {
    for (const body of badgeBodies) badge.postMessage(body);
    badge.postMessage({v: 1, count: 4});
    badge.postMessage('{"v":1,"count":150}');
  }
  addFrame(base + '/frame?count=5');
  if (params.get('frame')) addFrame(params.get('frame') + base + '/frame?count=6');
  const child = window.open(base + '/frame?count=7&child');
  await qlmDemo.report({kind: 'child-opened', opened: child !== null});
  await pause(1500);
  const web = window.open('https://example.org/e2e-opened?a=1&b=%22q%22');
  const mail = window.open('mailto:care@quellmoor.localhost?subject=e2e');
  await qlmDemo.report({kind: 'outside-opened', web: web !== null, mail: mail !== null, href: location.href});
  await pause(500);
  // A load the page cancels itself: the page stays, no offline page.
  location.href = base + '/slow';
  await pause(400);
  window.stop();
  await pause(1000);
  await qlmDemo.report({kind: 'stayed', href: location.pathname + location.search});
  const link = document.createElement('a');
  link.id = 'out';
  link.href = 'https://example.org/e2e-clicked';
  link.textContent = 'outside';
  link.addEventListener('click', () => qlmDemo.report({kind: 'link-clicked'}));
  document.body.append(link);
  await qlmDemo.report({kind: 'link-ready'});
});
)JS";

// mode=keys: every step of the flavor's key channel in order, then
// "keys-done"; steps=... names them (comma separated).
constexpr std::string_view keysScript = R"JS(
window.addEventListener('load', async () => {
  const params = new URLSearchParams(location.search);
  const run = handlers().staffDeviceKey ? qlmDemo.staffKeyStep : qlmDemo.grantStep;
  for (const step of (params.get('steps') || '').split(',').filter(Boolean)) await run(step);
  await qlmDemo.report({kind: 'keys-done'});
});
)JS";

// The same function serves load and each change, so the first report gives the starting state
// against which later ones can be read.
constexpr std::string_view lockScript = R"JS(
const report = () => qlmDemo.report({kind: 'visibility', state: document.visibilityState});
document.addEventListener('visibilitychange', report);
window.addEventListener('load', report);
)JS";

// Notifications (demo.js reports the page events of clicks): with "in", asks
// for reminders and schedules one that many milliseconds ahead, or (with
// "mark") reports a crisis item with that mark, and with "flood" that many
// more with rising marks at once; "churn" keeps rewriting the schedule and
// the marks until the page goes.
constexpr std::string_view notifyScript = R"JS(
const params = new URLSearchParams(location.search);
const ask = (channel, body) => handlers()[channel].postMessage(JSON.stringify(body))
  .then(r => qlmDemo.report({kind: 'reply', channel, type: body.type, result: r}),
        e => qlmDemo.report({kind: 'reply-error', channel, type: body.type, error: String(e)}));
window.addEventListener('load', async () => {
  if (params.has('in')) {
    await ask('qlmReminders', {v: 1, rid: 1, type: 'enable'});
    await ask('qlmReminders', {v: 1, rid: 2, type: 'schedule',
      reminders: [{id: 'e2e1', at: Date.now() + Number(params.get('in')), kind: 'journal'}]});
  }
  if (params.has('mark')) {
    await ask('qlmAdminAlerts', {v: 1, rid: 1, type: 'status'});
    await ask('qlmAdminAlerts', {v: 1, rid: 2, type: 'notify',
      alerts: [{kind: 'crisis', count: 1, mark: Number(params.get('mark'))}]});
  }
  if (params.has('flood')) {
    // As many crisis reports with rising marks as fast as the page can send them.
    const sent = [];
    for (let i = 1; i <= Number(params.get('flood')); ++i) {
      sent.push(handlers().qlmAdminAlerts.postMessage(JSON.stringify({v: 1, rid: 100 + i, type: 'notify',
        alerts: [{kind: 'crisis', count: i % 900 + 1, mark: Number(params.get('mark')) + i}]})));
    }
    const replies = await Promise.allSettled(sent);
    await qlmDemo.report({kind: 'flood-done', answered: replies.filter(r => r.status === 'fulfilled').length});
  }
  if (params.has('churn') && handlers().qlmReminders) await ask('qlmReminders', {v: 1, rid: 1, type: 'enable'});
  await qlmDemo.report({kind: 'notify-ready'});
  for (let round = 0; params.has('churn'); ++round) {
    const h = handlers();
    if (h.qlmReminders) {
      const reminders = [];
      for (let i = 0; i < 64; ++i) reminders.push({id: 'c' + round % 7 + 'n' + i, at: Date.now() + 3600000 + i, kind: 'food'});
      await h.qlmReminders.postMessage(JSON.stringify({v: 1, rid: round, type: 'schedule', reminders}));
    } else {
      await h.qlmAdminAlerts.postMessage(JSON.stringify({v: 1, rid: round, type: 'notify',
        alerts: [{kind: 'refills', count: 1, mark: 1 + round}]}));
    }
  }
});
)JS";

}  // namespace

// One document carries the scripts of all modes and the choice is made in the browser, so the
// server sends the same text whatever the query says. The browser parses all of it in each mode,
// which means a syntax error in one script stops the others too.
std::string e2ePage() {
  // Goes first and outside the branches, because the session, notify, keys and pane scripts call
  // its handlers().
  std::string script(probeScript);
  // Each mode's script sits in a block of its own. Several of them declare const params, which
  // would be a redeclaration error if they shared one scope.
  script += R"JS(
const mode = new URLSearchParams(location.search).get('mode');
if (mode === 'lock') {
)JS";
  script += lockScript;
  script += "} else if (mode === 'notify') {\n";
  // The churn rounds build their ids from round % 7, so rounds 0 and 7 both use c0n0 to c0n63 with
  // new times, while the marks keep growing: 1, 2, 3 and so on. Each post is awaited, so one is
  // under way at a time, and a refused one ends the loop.
  script += notifyScript;
  script += "} else if (mode === 'keys') {\n";
  // Empty names are dropped, so steps=a,,b runs a and then b, and a missing list goes straight to
  // keys-done. The step function is called without its qlmDemo object, so it must not rely on
  // this.
  script += keysScript;
  script += "} else if (mode === 'pane') {\n";
  // Has to be in the same block as the pane script, which hands its command handler to obey.
  script += commandScript;
  // The frame sits at 60,140 with 8 px of padding, so the box is at x 68, y 148 and measures 320
  // by 200. Refused bodies are made by editing the JSON text, because a number like 1e400 would
  // become Infinity in JavaScript and be written as null. Those patterns stop at a comma, so they
  // suit each key but the last, height. The refused command gives six outcomes: five texts and one
  // body posted as an object. The cookie is read before it is set, or hadCookie would be true on a
  // first run.
  script += paneScript;
  script += "} else if (mode === 'hostile') {\n";
  // Needs frame= in the query: without it frameOrigin is null and the frames' addresses would
  // begin with the text "null".
  script += hostileScript();
  // Takes mode=session and also a missing or unknown mode.
  script += "} else {\n";
  script += sessionScript;
  script += "}\n";
  return e2eDocument("End-to-end check", script);
}

// The child window is told apart by its query, because window.top === window holds for it just as
// for a page opened directly. So ?count=7&child reports as 'child' with 7, and ?count=5 inside an
// iframe as 'frame' with 5. Without a count, Number(null) makes it 0. The window closes only after
// probeChannels has awaited its report, which closing earlier could cut off.
std::string e2eFramePage() {
  std::string script(probeScript);
  script += R"JS(
window.addEventListener('load', async () => {
  const params = new URLSearchParams(location.search);
  const child = params.has('child');
  await probeChannels(child ? 'child' : (window.top === window ? 'top' : 'frame'), Number(params.get('count')));
  if (child) window.close();
});
)JS";
  return e2eDocument("End-to-end frame", script);
}

// Reports as soon as its script runs, so a slow-page-shown report means that the load the session
// run stops went through after all.
std::string e2eSlowPage() { return e2eDocument("Slow page", "qlmDemo.report({kind: 'slow-page-shown'});"); }

// Red from edge to edge, so a screenshot shows exactly where the pane is.
// It starts its call at once and reports its tracks' mute changes, which
// the engine makes when the app turns a device off or on again; on the
// test's command it reports the tracks or opens the account sign-in.
std::string e2eRoomPage() {
  // Only the command loop is included here, not the probe script, so handlers() does not exist in
  // the room.
  std::string script(commandScript);
  // The mute listeners are in place before the call is reported live, so a test that waits for
  // that report misses no later change. If getUserMedia fails, the error's name is reported as the
  // state, tracks stays empty and commands still work, with the tracks command giving an empty
  // list. Commands are fetched only after the call has succeeded or failed; until then they wait
  // at the server. The pop-up has a fixed window name, so a second popup command reuses a window
  // that is still open.
  script += R"JS(
const signedIn = document.cookie.split('; ').includes('doxy-signin=yes');
let tracks = [];
const trackStates = () => tracks.map(t => ({device: t.kind, muted: t.muted, live: t.readyState === 'live'}));
const commands = {
  tracks: () => ({tracks: trackStates()}),
  popup: () => ({opened: window.open('https://accounts.quellmoor.localhost/account-signin?e2e', 'doxy-signin',
                                     'width=200,height=560') !== null}),
};
window.addEventListener('load', async () => {
  await qlmDemo.report({kind: 'room', signedIn});
  try {
    const stream = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
    tracks = stream.getTracks();
    for (const t of tracks) {
      t.addEventListener('mute', () => qlmDemo.report({kind: 'track', device: t.kind, muted: true}));
      t.addEventListener('unmute', () => qlmDemo.report({kind: 'track', device: t.kind, muted: false}));
    }
    await qlmDemo.report({kind: 'call', state: 'live', tracks: trackStates()});
  } catch (e) {
    await qlmDemo.report({kind: 'call', state: e.name});
  }
  obey(async (command) => {
    const run = commands[command];
    await qlmDemo.report(Object.assign({kind: 'room-reply', command}, run ? run() : {unknown: true}));
  });
});
)JS";
  // Written out here instead of going through e2eDocument, whose heading, margin and background
  // would break up the plain red surface.
  return R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Room</title><script src="/demo.js"></script></head>
<body style="margin:0;background:#f00;overflow:hidden"><script>
)" + script +
         "\n</script></body></html>\n";
}

// Reports the size the window really got, to hold against the 200 by 560 the room asks for. The
// two seconds start only after that report has settled, so leaving the page cannot cut it off. The
// address it returns to carries signed-in but not e2e, for which the /room route serves the
// ordinary room and not the one that takes commands.
std::string e2eAccountSignInPage() {
  return R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Account sign-in</title><script src="/demo.js"></script></head>
<body style="margin:0;background:#ff0"><h1>Account sign-in</h1><script>
window.addEventListener('load', async () => {
  await qlmDemo.report({kind: 'account-signin', width: window.innerWidth, height: window.innerHeight});
  setTimeout(() => { location.href = 'https://doxy.quellmoor.localhost/room?signed-in'; }, 2000);
});
</script></body></html>
)";
}

}  // namespace qlm::demo
