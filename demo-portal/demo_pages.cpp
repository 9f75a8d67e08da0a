#include "demo_pages.hpp"

#include <vector>

namespace qlm::demo {
namespace {

// One button that posts `body` on `channel`. `kind` says how the page posts
// it: "text" (the JSON text, as the app expects), "object" (the parsed
// object, which the app must refuse) or "number".
struct Probe {
  // Shown on the button and also sent as the label of the report, because the click listener
  // passes the button's textContent to post(). Two probes with the same label could not be told
  // apart in the reports.
  std::string_view label;
  // Looked up as a property of window.webkit.messageHandlers. If the app has no handler of that
  // name, the script reports "missing" and posts nothing.
  std::string_view channel;
  // Kept as a view, so it has to point at text that outlives the tables, as the string literals
  // here do. A body holding $NOW is not valid JSON until bodyFor has put the number in, which is
  // why the script replaces first and parses afterwards.
  std::string_view body;
  // A kind that bodyFor does not know is posted as plain text, just like the default.
  std::string_view kind = "text";
};

// "$NOW+<ms>" in a body is replaced by the page's clock plus that offset.
const std::vector<Probe> dockBadgeProbes = {
    {"Badge 3", "qlmDockBadge", R"({"v":1,"count":3})"},
    {"Badge 0 (clears)", "qlmDockBadge", R"({"v":1,"count":0})"},
    {"Badge 150 (99+)", "qlmDockBadge", R"({"v":1,"count":150})"},
    {"Badge 1000001 (too big)", "qlmDockBadge", R"({"v":1,"count":1000001})"},
    {"Badge count true (boolean)", "qlmDockBadge", R"({"v":1,"count":true})"},
    {"Badge extra key", "qlmDockBadge", R"({"v":1,"count":2,"kind":"x"})"},
    {"Badge as object (not text)", "qlmDockBadge", R"({"v":1,"count":4})", "object"},
};

// The rid values differ within this table, so a reply can be matched to its button even when
// several requests are under way. Times are worked out at the press, not when the page is built:
// with the page clock at 1700000000000, $NOW+60000 becomes 1700000060000. framePage takes the
// first entry by position, so keep a plain, well-formed request there.
const std::vector<Probe> reminderProbes = {
    {"Reminders status", "qlmReminders", R"({"v":1,"rid":1,"type":"status"})"},
    {"Reminders enable", "qlmReminders", R"({"v":1,"rid":2,"type":"enable"})"},
    {"Schedule a journal reminder in 1 min", "qlmReminders",
     R"({"v":1,"rid":3,"type":"schedule","reminders":[{"id":"demo1","at":$NOW+60000,"kind":"journal"}]})"},
    {"Schedule a journal reminder in 10 s", "qlmReminders",
     R"({"v":1,"rid":8,"type":"schedule","reminders":[{"id":"demo2","at":$NOW+10000,"kind":"journal"}]})"},
    {"Reminders disable", "qlmReminders", R"({"v":1,"rid":4,"type":"disable"})"},
    {"Reminders v 2 (refused)", "qlmReminders", R"({"v":2,"rid":5,"type":"status"})"},
    {"Reminders upper-case id (refused)", "qlmReminders",
     R"({"v":1,"rid":6,"type":"schedule","reminders":[{"id":"Demo","at":$NOW+60000,"kind":"journal"}]})"},
    {"Reminders as object (refused)", "qlmReminders", R"({"v":1,"rid":7,"type":"status"})", "object"},
};

// These buttons carry data-channel, so an ?autorun visit presses them too, the clear included; the
// buttons of grantSection carry data-grant and are left alone by it. Both sets talk to the same
// deviceGrant channel, so a clear sent from here also acts on what a write step asked the app to
// store. framePage uses the first entry.
const std::vector<Probe> grantProbes = {
    {"Device grant isAvailable", "deviceGrant", R"({"v":1,"method":"isAvailable"})"},
    {"Device grant info", "deviceGrant", R"({"v":1,"method":"info"})"},
    {"Device grant clear", "deviceGrant", R"({"v":1,"method":"clear"})"},
    {"Device grant clear, extra key (refused)", "deviceGrant", R"({"v":1,"method":"clear","x":1})"},
};

// framePage picks entries 0, 3 and 8 by position: the status requests for alerts and the Doxy
// pane, and the staff key's isAvailable. Add new probes at the end, or adjust those indexes. The
// offset in $NOW+0 cannot be dropped, since the script's pattern needs the plus sign and at least
// one digit; a bare $NOW would stay in the text.
const std::vector<Probe> adminProbes = {
    {"Alerts status", "qlmAdminAlerts", R"({"v":1,"rid":1,"type":"status"})"},
    {"Alerts notify refills", "qlmAdminAlerts",
     R"({"v":1,"rid":2,"type":"notify","alerts":[{"kind":"refills","count":2,"mark":5}]})"},
    {"Alerts rid true (refused)", "qlmAdminAlerts", R"({"v":1,"rid":true,"type":"status"})"},
    {"Doxy pane status", "qlmDoxyPane", R"({"v":1,"op":"status"})"},
    {"Doxy pane show", "qlmDoxyPane",
     R"({"v":1,"op":"show","url":"https://doxy.quellmoor.localhost/room","x":40,"y":120,"width":480,"height":320})"},
    {"Doxy pane hide", "qlmDoxyPane", R"({"v":1,"op":"hide"})"},
    {"Doxy pane close", "qlmDoxyPane", R"({"v":1,"op":"close"})"},
    {"Doxy pane unknown op (refused)", "qlmDoxyPane", R"({"v":1,"op":"grow"})"},
    {"Staff key isAvailable", "staffDeviceKey", R"({"v":1,"method":"isAvailable"})"},
    {"Staff key storedCredential", "staffDeviceKey", R"({"v":1,"method":"storedCredential"})"},
    {"Staff key isAvailable, third key (refused)", "staffDeviceKey", R"({"v":1,"method":"isAvailable","x":0})"},
    // A mark of the page's clock: the first press sets the baseline, every later one shows an alert.
    {"Alerts: a new crisis event (press twice)", "qlmAdminAlerts",
     R"({"v":1,"rid":3,"type":"notify","alerts":[{"kind":"crisis","count":1,"mark":$NOW+0}]})"},
};

// The staff sign-in key and the stay-signed-in grant, as the practice's
// pages use them: each button runs one step of the flow in demo.js.
std::string keyButtons(std::string_view attribute,
                       const std::vector<std::pair<std::string_view, std::string_view>>& steps) {
  std::string html = "<div class=\"probes\">\n";
  for (const auto& [step, label] : steps) {
    // Step and label are escaped, but the attribute name is written as it stands, so it has to be
    // a fixed name from the code. The browser exposes data-staff-key as dataset.staffKey and
    // data-grant as dataset.grant, the two names the click listener tests.
    html += "<button " + std::string(attribute) + "=\"" + htmlEscape(step) + "\">" + htmlEscape(label) + "</button>\n";
  }
  return html + "</div>\n";
}

// The step names have to match the comparisons in staffKeyStep. A name it does not know matches no
// branch, so it would send nothing and still be reported as ok. Create comes before sign: the
// script holds the key alias and public key only in the page's memory, and after a reload the
// signature check has no public key to work with until create runs again.
std::string staffKeySection() {
  return "<section><h2>Staff sign-in key</h2><p>Create a key, then sign in with it (the app asks for a "
         "fingerprint; the page checks the signature against the key it was given).</p>" +
         keyButtons("data-staff-key", {{"available", "Is a key possible here?"},
                                       {"create", "Create a sign-in key"},
                                       {"sign", "Sign in with the key"},
                                       {"store", "Remember the credential"},
                                       {"stored", "Stored credential"},
                                       {"clear", "Forget the credential"},
                                       {"delete", "Delete the key"}}) +
         "</section>\n";
}

// grantStep maps these step names to the channel's method names, for example "declined" to
// offerDeclined and "decline" to declineOffer. A step missing from that map would leave the method
// undefined, and JSON.stringify would drop it from the message. The read step compares the answer
// with the demo values and reports only whether they match, not the secret itself.
std::string grantSection() {
  return "<section><h2>Stay signed in</h2><p>Store a demo grant on this computer and read it back (the app asks "
         "for a fingerprint or the password).</p>" +
         keyButtons("data-grant", {{"available", "Can this computer keep a grant?"},
                                   {"write", "Stay signed in (store a demo grant)"},
                                   {"info", "What is stored?"},
                                   {"read", "Sign in with the stored grant"},
                                   {"clear", "Forget the grant"},
                                   {"declined", "Was the offer declined?"},
                                   {"decline", "Decline the offer"}}) +
         "</section>\n";
}

// Turns probes into buttons in table order, which is also the order an ?autorun visit posts them
// in. An empty list gives an empty container.
std::string buttons(const std::vector<Probe>& probes) {
  std::string html = "<div class=\"probes\">\n";
  for (const Probe& p : probes) {
    // Escaping matters most for the body: its JSON is full of double quotes, which would otherwise
    // end the attribute at the first key. The browser decodes the entities again, so dataset.body
    // holds exactly the text from the table.
    html += "<button data-channel=\"" + htmlEscape(p.channel) + "\" data-kind=\"" + htmlEscape(p.kind) +
            "\" data-body=\"" + htmlEscape(p.body) + "\">" + htmlEscape(p.label) + "</button>\n";
  }
  return html + "</div>\n";
}

// Wraps a body in the shared page frame. Only the title is escaped here; the body goes in as
// markup, so callers escape whatever values they put into it. The script link sits in the head
// without defer or async, so window.qlmDemo exists before an inline script in the body runs.
std::string page(std::string_view title, std::string_view body) {
  std::string html = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>)";
  html += htmlEscape(title);
  html += R"(</title>
<style>
body { font: 15px/1.4 system-ui, sans-serif; margin: 1.5em; color: #1d2733; }
h1 { font-size: 1.4em; } section { margin: 1em 0; } button { margin: 2px; }
iframe { width: 100%; height: 220px; border: 1px solid #9ab; }
#log { font: 12px monospace; max-height: 14em; overflow: auto; background: #f3f6f9; padding: .5em 1.5em; }
</style>
<script src="/demo.js"></script>
</head><body>
)";
  html += body;
  // The list comes after the body, so a report made while the body is still being parsed finds no
  // log and adds no line, though it is still sent to the server. New lines are put at the top, and
  // the reversed numbering gives the newest line the highest number.
  html += "\n<h2>Log</h2><ol id=\"log\" reversed></ol>\n</body></html>\n";
  return html;
}

// `appPage`: a page of the app that shows this page (the client's or the console's).
std::string featureSections(std::string_view appPage) {
  const std::string page = htmlEscape(appPage);
  std::string html = "<section><h2>Windows and links</h2>\n";
  html += "<button data-open=\"" + page + "\">window.open an app page</button>\n";
  html += R"(<button data-open="/practice-info">window.open a practice page</button>
<button data-open="https://example.org/">window.open an outside site</button>
<button data-open-blob="1">window.open a blob</button>
)";
  html += "<a href=\"" + page + "\" target=\"_blank\">target=_blank app page</a> ·\n";
  return html + R"(<a href="/practice-info">practice page (no app page)</a> ·
<a href="https://example.org/">outside site</a> ·
<a href="mailto:care@quellmoor.localhost?subject=Hello">mail the practice</a> ·
<a href="tel:+15555550100">call</a> ·
<a href="/help">help</a> · <a href="/crisis-support">crisis support</a> · <a href="/signin">sign out</a>
</section>
<section><h2>Downloads</h2>
<a href="/download/visit-summary.txt">download a visit summary (attachment)</a> ·
<button data-download-blob="1">save a blob with a download link</button>
</section>
<section><h2>Dialogs and printing</h2>
<button data-dialog="alert">alert</button>
<button data-dialog="confirm">confirm</button>
<button data-dialog="prompt">prompt</button>
<button data-dialog="print">print</button>
<label>Attach a file <input type="file" multiple data-file="1"></label>
</section>
)";
}

}  // namespace

// The port is written out even when it is 443, and there is no trailing slash, so callers append a
// path that begins with one.
std::string SiteAddress::origin(std::string_view host) const {
  return "https://" + std::string(host) + ":" + std::to_string(port);
}

// Makes text fit for both element content and quoted attributes, which is why both kinds of quote
// are replaced. It works in a single pass, so the ampersands it writes are not escaped again; text
// that is already escaped would be escaped twice, so call it once per value. UTF-8 passes through
// unchanged, because no byte of a multi-byte character equals one of these ASCII characters.
std::string htmlEscape(std::string_view text) {
  std::string out;
  // This is only a lower bound: the result has the same length when nothing is escaped and grows
  // past it otherwise.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string portalPage(const SiteAddress& site) {
  std::string body = "<h1>Quellmoor client portal (demo)</h1>\n"
                     "<p>Tab: <b id=\"tab\"></b>. Places and reminders the app opens appear in the log.</p>\n";
  body += "<section><h2>Dock badge</h2>" + buttons(dockBadgeProbes) + "</section>\n";
  body += "<section><h2>Reminders</h2>" + buttons(reminderProbes) + "</section>\n";
  body += grantSection();
  body += "<section><h2>Device grant</h2>" + buttons(grantProbes) + "</section>\n";
  body += "<section><h2>Channels of the other app (refused here)</h2>" + buttons(adminProbes) + "</section>\n";
  body += featureSections("/portal?tab=journal");
  body += "<section><h2>Cross-origin frame (every message from it is refused)</h2>\n<iframe src=\"" +
          htmlEscape(site.origin(elsewhereHost)) +
          "/frame\"></iframe>\n"
          "<h2>Same-origin frame (refused: not the main frame)</h2>\n<iframe src=\"/frame\"></iframe></section>\n";
  return page("Quellmoor Portal", body);
}

std::string adminPage(const SiteAddress& site) {
  std::string body = "<h1>Quellmoor provider console (demo)</h1>\n";
  body += consolePaneSection();
  body += staffKeySection();
  body += "<section><h2>Admin alerts, Doxy pane, staff key</h2>" + buttons(adminProbes) + "</section>\n";
  body += "<section><h2>Dock badge</h2>" + buttons(dockBadgeProbes) + "</section>\n";
  body += "<section><h2>Channels of the other app (refused here)</h2>" + buttons(reminderProbes) +
          buttons(grantProbes) + "</section>\n";
  body += featureSections("/admin?tab=schedule");
  body += "<section><h2>Cross-origin frame</h2>\n<iframe src=\"" + htmlEscape(site.origin(elsewhereHost)) +
          "/frame\"></iframe></section>\n";
  return page("Provider Console", body);
}

// Nothing on this page checks the fields, and neither is marked as required, so an empty form also
// leads on to /portal. The autocomplete values tell the browser which field is the user name and
// which the current password.
std::string signInPage() {
  return page("Sign in", R"(<h1>Sign in (demo)</h1>
<form action="/portal" method="get">
<p><label>Email <input name="email" type="email" autocomplete="username"></label></p>
<p><label>Password <input name="password" type="password" autocomplete="current-password"></label></p>
<p><button type="submit">Sign in to the portal</button> <a href="/admin">Provider console</a></p>
</form>)" + buttons(dockBadgeProbes));
}

// The pane is placed over the box by sending the box's rectangle, which is measured from the
// visible window and so goes stale when the page scrolls. The shown flag decides whether moves are
// sent again; hide and close clear it first, otherwise the next scroll would bring the pane back.
// With the body margin of 22.5 pixels and no sideways scroll, the move button takes x from 22.5 to
// 142.5, and a second press takes it back.
std::string consolePaneSection() {
  // The room address is written into this script, the show probe in adminProbes and the link in
  // accountSignInPage. Change them together if the host changes. The replies go straight to
  // then(), so this channel's handler has to return a promise.
  return R"(<section><h2>Video visit</h2>
<p><button id="pane-show">Show the room</button> <button id="pane-hide">Hide</button>
<button id="pane-close">Close</button> <button id="pane-status">Status</button>
<button id="pane-move">Move the box</button> <a href="/signin">Sign out (closes the pane)</a>
<span id="pane-answer"></span></p>
<div id="pane-box" style="width:480px;height:320px;background:#203040;color:#fff;display:flex;align-items:center;justify-content:center">the video appears here</div>
<script>
(function () {
  const room = "https://doxy.quellmoor.localhost/room";
  const box = document.getElementById("pane-box");
  const answer = document.getElementById("pane-answer");
  let shown = false;
  function post(message) {
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qlmDoxyPane;
    if (!channel) { answer.textContent = "no pane in this app"; return; }
    channel.postMessage(JSON.stringify(Object.assign({v: 1}, message)))
      .then((reply) => { answer.textContent = JSON.stringify(reply); }, (error) => { answer.textContent = String(error); });
  }
  function show() {
    const r = box.getBoundingClientRect();
    shown = true;
    post({op: "show", url: room, x: r.left, y: r.top, width: r.width, height: r.height});
  }
  document.getElementById("pane-show").onclick = show;
  document.getElementById("pane-hide").onclick = () => { shown = false; post({op: "hide"}); };
  document.getElementById("pane-close").onclick = () => { shown = false; post({op: "close"}); };
  document.getElementById("pane-status").onclick = () => post({op: "status"});
  document.getElementById("pane-move").onclick = () => {
    box.style.marginLeft = box.style.marginLeft ? "" : "120px";
    if (shown) show();
  };
  // The box moves with scrolling and the window's size: tell the app where it is now.
  window.addEventListener("scroll", () => { if (shown) show(); });
  window.addEventListener("resize", () => { if (shown) show(); });
})();
</script></section>
)";
}

std::string videoRoomPage() {
  return page("Doxy room", R"(<h1 style="margin:8px">Demo video room</h1>
<p style="margin:8px"><span id="who"></span> <button id="signin">Sign in with your account</button>
<button id="call">Start camera and microphone</button> <span id="state"></span></p>
<video id="me" autoplay muted playsinline style="width:240px;background:#000"></video>
<script>
const signedIn = document.cookie.split("; ").includes("doxy-signin=yes");
if (new URLSearchParams(location.search).has("signed-in")) document.cookie = "doxy-signin=yes; max-age=31536000; path=/; secure";
document.getElementById("who").textContent = signedIn ? "Signed in." : "Not signed in.";
document.getElementById("signin").onclick = () => {
  window.open("https://accounts.quellmoor.localhost/account-signin", "doxy-signin", "width=200,height=560");
};
document.getElementById("call").onclick = () => {
  navigator.mediaDevices.getUserMedia({video: true, audio: true}).then((stream) => {
    document.getElementById("me").srcObject = stream;
    document.getElementById("state").textContent = "live";
    qlmDemo.report({kind: "call", state: "live"});
  }, (error) => {
    document.getElementById("state").textContent = error.name;
    qlmDemo.report({kind: "call", state: error.name});
  });
};
</script>)");
}

// Following the link is the whole sign-in. The parameter needs no value, because the room page
// only asks whether signed-in is present.
std::string accountSignInPage() {
  return page("Account sign-in", R"(<h1>Account sign-in (demo)</h1>
<p>Signing in to the video service with your account.</p>
<p><a id="done" href="https://doxy.quellmoor.localhost/room?signed-in">Continue</a></p>)");
}

std::string helpPage() {
  return page("Help",
              "<h1>Help</h1><p>How to use the Quellmoor desktop app. <a href=\"/portal\">Back to the portal</a></p>");
}

std::string crisisSupportPage() {
  return page("Crisis support",
              "<h1>Crisis support</h1><p>If you are in danger right now, call your local emergency number.</p>");
}

// Uses the same probe tables as portalPage, so a different outcome here comes from the page the
// message was sent from and not from the message.
std::string practiceInfoPage() {
  return page("About the practice",
              "<h1>About the practice</h1><p>A practice page that is not one of the app's own pages; "
              "messages from here are refused.</p>" +
                  buttons(dockBadgeProbes) + buttons(reminderProbes));
}

std::string framePage() {
  // One well-formed request for each of the six channels in the tables, so a refusal is due to the
  // frame and not to the body. The entries are chosen by position and the index is not checked, so
  // shortening or reordering a table can change the set or read past its end. The tables are
  // filled during start-up, so page functions must not be called from another file's static
  // initialisers.
  std::vector<Probe> probes = {dockBadgeProbes[0], reminderProbes[0], grantProbes[0],
                               adminProbes[0],     adminProbes[3],    adminProbes[8]};
  return page("Frame", "<p>Inside a frame.</p>" + buttons(probes));
}

// The page runs the probes by itself and reports every outcome; the test
// reads the reports and what the app received.
std::string bridgeCheckPage(const SiteAddress& site) {
  // Sets up four senders: the main page, a frame on another host, a same-origin srcdoc frame and a
  // sandboxed one whose origin is opaque, because its sandbox does not allow same-origin. The two
  // srcdoc frames do not load the shared script and swallow a rejection, so they send no report;
  // what became of their messages can be seen only on the app's side. The quotes in their messages
  // are written as entities because they sit inside the srcdoc attribute.
  std::string body = R"(<h1>Bridge check</h1>
<iframe id="elsewhere" src=")" +
                     htmlEscape(site.origin(elsewhereHost)) + R"(/portal/bridge-check-frame"></iframe>
<iframe id="same" srcdoc="<script>window.webkit.messageHandlers.qlmReminders.postMessage('{&quot;probe&quot;:&quot;sameorigin&quot;}').catch(function(){});</script>"></iframe>
<iframe id="sandboxed" sandbox="allow-scripts" srcdoc="<script>window.webkit.messageHandlers.qlmReminders.postMessage('{&quot;probe&quot;:&quot;opaque&quot;}').catch(function(){});</script>"></iframe>
<script>
(async function () {
  const h = window.webkit.messageHandlers;
  const settle = (label, p) => p.then(r => qlmDemo.report({kind: 'reply', label, result: r}),
                                      e => qlmDemo.report({kind: 'error', label, error: e instanceof Error ? e.message : String(e)}));
  await settle('main', h.qlmReminders.postMessage('{"probe":"main"}'));
  await settle('error', h.deviceGrant.postMessage('{"probe":"error"}'));
  await settle('object', h.qlmReminders.postMessage({probe: 'object'}));
  const none = h.qlmDockBadge.postMessage('{"v":1,"count":3}');
  qlmDemo.report({kind: 'posted', label: 'badge', returned: String(none)});
  // A page that lies about where it is must not change what the app hears.
  try { Object.defineProperty(window, 'origin', {value: 'https://evil.example', configurable: true}); } catch (e) {}
  try { Object.defineProperty(document, 'domain', {value: 'evil.example'}); } catch (e) {}
  try { Object.defineProperty(window, 'location', {value: {origin: 'https://evil.example'}}); } catch (e) {}
  try { history.replaceState(null, '', '/portal/bridge-check?spoofed'); } catch (e) {}
  await settle('spoof', h.qlmReminders.postMessage('{"probe":"spoof"}'));
  qlmDemo.report({kind: 'ready', origin: String(window.origin)});
})();
</script>)";
  // The awaited steps run one at a time, and settle also waits for the report's fetch, so main,
  // error, object and spoof are reported in that order; the badge report is not awaited. Each
  // attempt to fake the address has its own try, since the browser refuses some of them, such as
  // redefining window.location, and the rest still have to run. The ready report comes last and
  // tells a waiting test that the page is done.
  return page("Bridge check", body);
}

// A page of another origin in the main frame opens a popup of its own origin;
// the popup keeps the opener's postMessage, sends the opener to a practice
// page and calls the kept function: it must not speak for the practice page.
std::string staleOpenerPage() {
  // The relative address gives the popup the opener's origin, without which it could not read
  // opener.webkit. The opened value tells a popup that was blocked from one that opened but sent
  // no result.
  return page("Stale opener", R"(<script>
qlmDemo.report({kind: 'stale-opener', opened: window.open('/portal/bridge-stale-popup', 'stale') !== null});
</script>)");
}

// Returns JavaScript source, not a value. For "reply" and "result: r" it gives
// qlmDemo.report({kind: 'stale-result', outcome: 'reply', result: r}). Both arguments are pasted
// in unescaped, so pass fixed text only. No semicolon is added, because two of the uses are arrow
// function bodies.
std::string staleDetail(std::string_view outcome, std::string_view value) {
  return std::string("qlmDemo.report({kind: 'stale-result', outcome: '") + std::string(outcome) + "', " +
         std::string(value) + "})";
}

// The origin with its port is needed here because the opener has to land on the practice host of
// this very server.
std::string stalePopupPage(const SiteAddress& site) {
  // The order matters: the function is kept while the opener still shares the popup's origin, and
  // only then is the opener sent away. Reading opener.document throws once the opener has crossed
  // to the other origin, so the loop tries every 50 ms and gives up after 10 seconds. Another 500
  // ms let the new page settle before the call. The call is made after a timeout too, so a stuck
  // navigation still leads to an attempt. A throw, a rejection and a reply get different outcomes.
  std::string script = R"(<script>
const kept = opener.webkit.messageHandlers.qlmReminders.postMessage;
opener.location.href = ')" +
                       site.origin(practiceHost) + R"(/help';
const started = Date.now();
(function waitForPractice() {
  let crossed = false;
  try { void opener.document.body; } catch (e) { crossed = true; }
  if (!crossed && Date.now() - started < 10000) { setTimeout(waitForPractice, 50); return; }
  setTimeout(function () {
    let result;
    try { result = kept('{"probe":"stale"}'); } catch (e) { )" +
                       staleDetail("threw", "error: String(e)") + R"(; return; }
    result.then(r => )" +
                       staleDetail("reply", "result: r") + R"(, e => )" + staleDetail("error", "error: e.message") +
                       R"();
  }, 500);
})();
</script>)";
  return page("Stale popup", script);
}

// Sends as soon as it is parsed, without a button, and reports both outcomes under the label
// "frame". The shared script adds the page, the origin and whether the window is the top one,
// which tells these reports from those of the main page.
std::string bridgeCheckFramePage() {
  return page("Bridge check frame", R"(<script>
window.webkit.messageHandlers.qlmReminders.postMessage('{"probe":"frame"}')
  .then(r => qlmDemo.report({kind: 'reply', label: 'frame', result: r}),
        e => qlmDemo.report({kind: 'error', label: 'frame', error: e instanceof Error ? e.message : String(e)}));
</script>)");
}

std::string demoScript(bool reportLoads) {
  // The raw string is cut in two so that a C++ value can go between the halves; neither half is
  // valid JavaScript alone. The JS delimiter lets the script contain a closing parenthesis
  // followed by a double quote.
  std::string script = R"JS((function () {
  'use strict';
  const reportEveryLoad = )JS";
  // Written as a JavaScript literal. With false, a page can still ask for its own load and paint
  // reports through ?report-load.
  script += reportLoads ? "true" : "false";
  // post() reports what happened, while ask() rejects when the handler is missing, so that the
  // step functions can turn it into an error report. rawSignature skips the two header bytes and
  // then reads two integers with one-byte lengths, which is enough for P-256. A 33-byte integer
  // loses its leading zero; a 31-byte one is written at offset 1, so that each half fills 32
  // bytes. The signed text is plain ASCII, so btoa and TextEncoder stand for the same bytes, and
  // the check would fail otherwise.
  script += R"JS(;
  function show(line) {
    const log = document.getElementById('log');
    if (!log) return;
    const item = document.createElement('li');
    item.textContent = line;
    log.prepend(item);
  }
  // Reports go to the server that served the page, so tests can read them.
  function report(entry) {
    entry.page = location.pathname + location.search;
    entry.origin = String(window.origin);
    entry.top = window.top === window;
    const text = JSON.stringify(entry);
    show(text);
    return fetch('/report', {method: 'POST', headers: {'Content-Type': 'text/plain'}, body: text}).catch(() => {});
  }
  function handler(channel) {
    const handlers = window.webkit && window.webkit.messageHandlers;
    return handlers ? handlers[channel] : undefined;
  }
  function bodyFor(kind, text) {
    text = text.replace(/\$NOW\+(\d+)/g, (_, ms) => String(Date.now() + Number(ms)));
    if (kind === 'object') return JSON.parse(text);
    if (kind === 'number') return Number(text);
    return text;
  }
  function post(channel, body, label) {
    const h = handler(channel);
    if (!h) { report({kind: 'missing', channel, label}); return; }
    let result;
    try { result = h.postMessage(body); } catch (e) { report({kind: 'threw', channel, label, error: String(e)}); return; }
    if (result && typeof result.then === 'function') {
      result.then(r => report({kind: 'reply', channel, label, result: r}),
                  e => report({kind: 'error', channel, label, error: e instanceof Error ? e.message : String(e)}));
    } else {
      report({kind: 'posted', channel, label});
    }
  }
  // ---- the staff sign-in key and the stay-signed-in grant ----
  function ask(channel, body) {
    const h = handler(channel);
    if (!h) return Promise.reject(new Error('missing'));
    return h.postMessage(JSON.stringify(body));
  }
  const fromBase64 = (text) => Uint8Array.from(atob(text), c => c.charCodeAt(0));
  // A DER ECDSA signature as the r | s pair WebCrypto checks.
  function rawSignature(der) {
    let at = 2;
    const part = () => {
      const length = der[at + 1];
      let bytes = der.slice(at + 2, at + 2 + length);
      at += 2 + length;
      while (bytes.length > 32 && bytes[0] === 0) bytes = bytes.slice(1);
      const out = new Uint8Array(32);
      out.set(bytes, 32 - bytes.length);
      return out;
    };
    const r = part(), s = part();
    const raw = new Uint8Array(64);
    raw.set(r, 0);
    raw.set(s, 32);
    return raw;
  }
  async function verifySignIn(publicKey, message, signature) {
    const key = await crypto.subtle.importKey('raw', fromBase64(publicKey), {name: 'ECDSA', namedCurve: 'P-256'},
                                              false, ['verify']);
    return crypto.subtle.verify({name: 'ECDSA', hash: 'SHA-256'}, key, rawSignature(fromBase64(signature)), message);
  }
  const staff = {alias: null, publicKey: null};
  const credentialId = 'qsc_' + 'Demo-Credential_'.padEnd(43, 'x');
  async function staffKeyStep(step) {
    const entry = {kind: 'staff-key', step};
    try {
      if (step === 'available') Object.assign(entry, await ask('staffDeviceKey', {v: 1, method: 'isAvailable'}));
      if (step === 'create') {
        const made = await ask('staffDeviceKey', {v: 1, method: 'createKey'});
        staff.alias = made.keyAlias;
        staff.publicKey = made.publicKey;
        entry.alias = made.keyAlias;
      }
      if (step === 'sign') {
        const text = 'QLM-STAFF-DEVICE-KEY-SIGNIN-V1\n' + Date.now() + '-' + Math.random();
        const message = new TextEncoder().encode(text);
        const signed = await ask('staffDeviceKey', {v: 1, method: 'sign', keyAlias: staff.alias || '',
                                                    data: btoa(text), reason: 'Sign in to the Provider Console'});
        entry.verified = await verifySignIn(staff.publicKey, message, signed.signature);
      }
      if (step === 'store') await ask('staffDeviceKey', {v: 1, method: 'storeCredential', credentialId, keyAlias: staff.alias || ''});
      if (step === 'stored') entry.keyAlias = (await ask('staffDeviceKey', {v: 1, method: 'storedCredential'})).keyAlias || null;
      if (step === 'clear') await ask('staffDeviceKey', {v: 1, method: 'clearCredential'});
      if (step === 'delete') await ask('staffDeviceKey', {v: 1, method: 'deleteKey', keyAlias: staff.alias || ''});
      entry.ok = true;
    } catch (e) {
      entry.error = e instanceof Error ? e.message : String(e);
    }
    return report(entry);
  }
  // A demo grant: the server would issue these; the page never shows or reports the secret.
  const grant = {lookupKey: 'ql_' + 'DemoLookupKey'.padEnd(43, 'k'), secret: 'qs_' + 'DemoSecret'.padEnd(43, 's')};
  async function lookupHash() {
    const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(grant.lookupKey));
    return Array.from(new Uint8Array(digest), b => b.toString(16).padStart(2, '0')).join('');
  }
  async function grantStep(step) {
    const entry = {kind: 'grant', step};
    const method = {available: 'isAvailable', info: 'info', read: 'read', clear: 'clear', declined: 'offerDeclined',
                    decline: 'declineOffer', write: 'write'}[step];
    try {
      const body = {v: 1, method};
      if (step === 'write') Object.assign(body, grant, {lookupHash: await lookupHash(), grantId: 'demo-grant', label: 'Demo desk'});
      const answer = await ask('deviceGrant', body);
      if (step === 'read') {
        entry.lookupKeyMatches = answer.lookupKey === grant.lookupKey;
        entry.secretMatches = answer.secret === grant.secret;
        entry.label = answer.label || null;
      } else {
        Object.assign(entry, answer);
      }
      entry.ok = true;
    } catch (e) {
      entry.error = e instanceof Error ? e.message : String(e);
    }
    return report(entry);
  }
  function saveBlob() {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(['Demo notes\n'], {type: 'text/plain'}));
    link.download = 'demo-notes.txt';
    document.body.append(link);
    link.click();
    link.remove();
  }
  function runDialog(kind) {
    if (kind === 'alert') { alert('A message from the portal.'); report({kind: 'dialog', dialog: kind}); }
    if (kind === 'confirm') report({kind: 'dialog', dialog: kind, answer: confirm('Continue?')});
    if (kind === 'prompt') report({kind: 'dialog', dialog: kind, answer: prompt('Your preferred name?', 'Sam')});
    if (kind === 'print') { window.print(); report({kind: 'dialog', dialog: kind}); }
  }
  document.addEventListener('click', (event) => {
    const el = event.target.closest('[data-channel],[data-open],[data-open-blob],[data-download-blob],[data-dialog],[data-staff-key],[data-grant]');
    if (!el) return;
    const d = el.dataset;
    if (d.staffKey) staffKeyStep(d.staffKey);
    else if (d.grant) grantStep(d.grant);
    else if (d.channel) post(d.channel, bodyFor(d.kind, d.body), el.textContent);
    else if (d.open) report({kind: 'open', url: d.open, opened: window.open(d.open) !== null});
    else if (d.openBlob) {
      const url = URL.createObjectURL(new Blob(['<h1>A blob page</h1>'], {type: 'text/html'}));
      report({kind: 'open', url: 'blob', opened: window.open(url) !== null});
    } else if (d.downloadBlob) saveBlob();
    else if (d.dialog) runDialog(d.dialog);
  });
  document.addEventListener('change', (event) => {
    if (event.target.matches('[data-file]')) report({kind: 'files', count: event.target.files.length});
  });
  for (const name of ['qlm-desktop-dock-open', 'qlm-desktop-reminder-open']) {
    window.addEventListener(name, (event) => report({kind: 'event', name, detail: event.detail}));
  }
  window.addEventListener('DOMContentLoaded', () => {
    const tab = document.getElementById('tab');
    if (tab) tab.textContent = new URLSearchParams(location.search).get('tab') || 'home';
    // ?autorun posts every channel button once, as a scripted smoke run.
    if (new URLSearchParams(location.search).has('autorun')) {
      for (const el of document.querySelectorAll('[data-channel]')) post(el.dataset.channel, bodyFor(el.dataset.kind, el.dataset.body), el.textContent);
      for (const frame of document.querySelectorAll('iframe[src]')) frame.src += (frame.src.includes('?') ? '&' : '?') + 'autorun';
    }
  });
  // A finished load (the window's load event: frames and images included),
  // with the page's wall clock and the engine's own timing of the way there,
  // for start-up timing. The first contentful paint is reported apart: it
  // may come after the load.
  const reportsLoads = () => reportEveryLoad || new URLSearchParams(location.search).has('report-load');
  function navigationTiming() {
    const entry = performance.getEntriesByType && performance.getEntriesByType('navigation')[0];
    if (!entry) return undefined;
    const at = (t) => (t > 0 ? performance.timeOrigin + t : null);
    return {start: performance.timeOrigin, dns: at(entry.domainLookupStart), connect: at(entry.connectStart),
            tls: at(entry.secureConnectionStart), connected: at(entry.connectEnd), request: at(entry.requestStart),
            firstByte: at(entry.responseStart), response: at(entry.responseEnd), interactive: at(entry.domInteractive),
            contentLoaded: at(entry.domContentLoadedEventStart), load: at(entry.loadEventStart)};
  }
  window.addEventListener('load', () => {
    if (reportsLoads()) report({kind: 'load', at: Date.now(), timing: navigationTiming()});
  });
  if (reportsLoads() && typeof PerformanceObserver === 'function') {
    try {
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          if (entry.name === 'first-contentful-paint') report({kind: 'paint', at: performance.timeOrigin + entry.startTime});
        }
      }).observe({type: 'paint', buffered: true});
    } catch (e) { /* no paint timing in this engine */ }
  }
  window.qlmDemo = {report, post, staffKeyStep, grantStep};
})();
)JS";
  // An ?autorun visit posts without waiting, so replies may come back in any order and the label
  // tells them apart. In the load report, a timing of 0 means the step did not take place and
  // becomes null; others are added to timeOrigin, so an origin of 1700000000000 and an offset of
  // 250 give 1700000000250, comparable with Date.now(). The paint observer asks for buffered
  // entries, so a paint that came before it is still reported.
  return script;
}

}  // namespace qlm::demo
