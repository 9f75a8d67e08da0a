/* qlm-engine-floor URL [CERTIFICATE HOST]
 *
 * The least a GTK 4 + WebKitGTK 6.0 program can do to show one page: a
 * 1180 x 820 window with one web view on an ephemeral network session, the
 * renderer chosen as the portal app chooses it. bench/startup measures it
 * next to the app as the engine's floor. With CERTIFICATE and HOST it trusts
 * that PEM certificate for that host only (the demo portal's).
 *
 * QLM_RENDERER picks the rendering: "software" (the default: GTK's cairo
 * renderer, no GL in GDK, no accelerated compositing in WebKit) or "gpu"
 * (GTK's default renderer, WebKit's hardware acceleration). A GSK_RENDERER or
 * GDK_DEBUG already in the environment is left as it is. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <stdio.h>
#include <string.h>

static gboolean quit(gpointer loop) {
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

static void closed(GtkWindow* window, gpointer loop) {
  (void)window;
  g_main_loop_quit(loop);
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    fputs("usage: qlm-engine-floor URL [CERTIFICATE HOST]\n", stderr);
    return 2;
  }
  const char* renderer = g_getenv("QLM_RENDERER");
  gboolean gpu = FALSE;
  if (renderer != NULL && strcmp(renderer, "gpu") == 0) {
    gpu = TRUE;
  } else if (renderer != NULL && renderer[0] != '\0' && strcmp(renderer, "software") != 0) {
    fprintf(stderr, "[qlm] QLM_RENDERER is neither software nor gpu; using software\n");
  }
  if (!gpu) {
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    g_setenv("GDK_DEBUG", "gl-disable", FALSE);
  }
  gtk_init();

  WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  if (argc == 4) {
    GError* error = NULL;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[2], &error);
    if (certificate == NULL) {
      fprintf(stderr, "[qlm] cannot read the certificate: %s\n", error->message);
      g_error_free(error);
      return 1;
    }
    webkit_network_session_allow_tls_certificate_for_host(session, certificate, argv[3]);
    g_object_unref(certificate);
  }
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(
      settings, gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings", settings, NULL));
  g_object_unref(settings);

  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "Engine floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 820);
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(closed), loop);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);

  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_object_unref(session);
  return 0;
}
