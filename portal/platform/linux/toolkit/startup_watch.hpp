#pragma once
// The start-up steps only GTK and the engine can see (see startup_times.hpp):
// nothing is watched unless the timing is on.
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;

namespace qlm::gtk {

// "window-presented", then "window-mapped" and "window-drawn" (its first frame).
void watchWindowStart(GtkWindow* window);
// "web-process-asked": the engine is about to start the context's web process.
void watchWebProcessStart(WebKitWebContext* context);

}  // namespace qlm::gtk
