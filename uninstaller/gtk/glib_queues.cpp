/*
 * Connects the controller's two queues to a serial background thread and the GLib main loop.
 */
#include "uninstaller/gtk/glib_queues.hpp"

#include <glib.h>

namespace qlm {

void GlibQueues::runInBackground(std::function<void()> work) { background_.run(std::move(work)); }

void GlibQueues::runOnMain(std::function<void()> work) {
  // Lives on the heap until GLib drops the source, whose destroy callback deletes it.
  auto* task = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Makes the source run once only.
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace qlm
