#pragma once
// The program's GtkApplication. Another process of the user can send it
// platform data with every activation over D-Bus; a startup id or an
// activation token GTK would hand to the display server unchecked (a 20 MB
// one ends the program on an X11 BadLength) is taken out before GTK sees it,
// before the emission and after it.
#include <gio/gio.h>

#include <string_view>

typedef struct _GtkApplication GtkApplication;

namespace qlm::gtk {

// An id a launcher really sends: 1 to 256 bytes of printable ASCII, no space.
bool activationIdUsable(std::string_view id);

// A new reference; the data without a "desktop-startup-id" or
// "activation-token" that is not a usable id (or not a string). A dropped
// one is logged when `logDropped`.
GVariant* usablePlatformData(GVariant* platformData, bool logDropped = true);

// Like gtk_application_new, with that check in front of GTK's own.
GtkApplication* newPortalGtkApplication(const char* applicationId, GApplicationFlags flags);

}  // namespace qlm::gtk
