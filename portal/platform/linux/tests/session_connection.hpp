#pragma once
// A connection of its own to the session bus that scripts/test-session
// provides, as another program of the user would have.
#include <gio/gio.h>

namespace qlm::gtk::test {

// A private connection (not GLib's shared one), registered on the bus; the
// caller unrefs it. Null when there is no session bus, with `error` set when given.
GDBusConnection* ownSessionConnection(GError** error = nullptr);

}  // namespace qlm::gtk::test
