// The pages the app's end-to-end test drives. They run by themselves and
// report every outcome to the server that served them (POST /report), so the
// test reads what the page saw without touching the app.
#include "demo_pages.hpp"

namespace qlm::demo {
namespace {

std::string e2eDocument(std::string_view title, std::string_view script) {
  std::string html = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>)";
  html += htmlEscape(title);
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

constexpr std::string_view lockScript = R"JS(
const report = () => qlmDemo.report({kind: 'visibility', state: document.visibilityState});
document.addEventListener('visibilitychange', report);
window.addEventListener('load', report);
)JS";

// Notifications (demo.js reports the page events of clicks): with "in", asks
// for reminders and schedules one that many milliseconds ahead, or (with
// "mark") reports a crisis item with that mark; "churn" keeps rewriting the
// schedule and the marks until the page goes.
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

std::string e2ePage() {
  std::string script(probeScript);
  script += R"JS(
const mode = new URLSearchParams(location.search).get('mode');
if (mode === 'lock') {
)JS";
  script += lockScript;
  script += "} else if (mode === 'notify') {\n";
  script += notifyScript;
  script += "} else if (mode === 'keys') {\n";
  script += keysScript;
  script += "} else if (mode === 'hostile') {\n";
  script += hostileScript();
  script += "} else {\n";
  script += sessionScript;
  script += "}\n";
  return e2eDocument("End-to-end check", script);
}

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

std::string e2eSlowPage() {
  return e2eDocument("Slow page", "qlmDemo.report({kind: 'slow-page-shown'});");
}

}  // namespace qlm::demo
