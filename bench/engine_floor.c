/* qlm-engine-floor [--second URL2 SECONDS] URL [CERTIFICATE HOST...]
 *
 * The least a GTK 4 + WebKitGTK 6.0 program can do to show one page: a
 * 1180 x 820 window with one web view on an ephemeral network session, the
 * renderer chosen as the portal app chooses it. bench/startup measures it
 * next to the app as the engine's floor. With CERTIFICATE and HOSTs it trusts
 * that PEM certificate for those hosts only (the demo portal's).
 *
 * With --second, SECONDS after the first page's load it lays a second bare
 * view over the first (its own persistent session under the XDG data and
 * cache folders; 320 x 200 at 68, 148, where the demo console's box is;
 * the first view's rendering with camera, microphone and WebRTC on),
 * prints "second <ms since the epoch>" on standard output and loads URL2 in
 * it: bench/pane measures the app's video pane next to this.
 *
 * QLM_RENDERER picks the rendering: "software" (the default: GTK's cairo
 * renderer, no GL in GDK, no accelerated compositing in WebKit) or "gpu"
 * (GTK's default renderer, WebKit's hardware acceleration). A GSK_RENDERER or
 * GDK_DISABLE already in the environment is left as it is. Under software
 * rendering it also hides the EGL drivers from the engine while it makes the
 * first view, as the app does, and shows them again before the web process
 * starts.
 *
 * With QLM_STARTUP_TIMES=1 it writes the app's start-up lines for the steps
 * it shares with the app ("[qlm] start-up <step> <seconds since the epoch>"
 * on stderr), so that bench/startup can set the two side by side. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <stdio.h>
#include <string.h>

static gboolean timesOn;

static void mark(const char* step) {
  if (timesOn) fprintf(stderr, "[qlm] start-up %s %.6f\n", step, (double)g_get_real_time() / 1e6);
}

static void webProcessAsked(WebKitWebContext* context, gpointer data) {
  (void)context;
  (void)data;
  mark("web-process-asked");
}

/* As the app marks them: the map, then the frame clock's first paint after it. */
static void windowDrawn(GdkFrameClock* clock, gpointer data) {
  (void)data;
  mark("window-drawn");
  g_signal_handlers_disconnect_by_func(clock, (gpointer)windowDrawn, NULL);
}

static void windowMapped(GtkWidget* window, gpointer data) {
  (void)data;
  mark("window-mapped");
  g_signal_handlers_disconnect_by_func(window, (gpointer)windowMapped, NULL);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (clock != NULL) g_signal_connect(clock, "after-paint", G_CALLBACK(windowDrawn), NULL);
}

static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  static const char* const steps[] = {"load-started", NULL, "load-committed", "load-finished"};
  if ((int)event < 4 && steps[event] != NULL) mark(steps[event]);
}

static gboolean quit(gpointer loop) {
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

static void closed(GtkWindow* window, gpointer loop) {
  (void)window;
  g_main_loop_quit(loop);
}

/* The second view and what it needs; set up once the first page loaded. */
struct Second {
  const char* url;
  guint seconds;
  GtkOverlay* overlay;
  GTlsCertificate* certificate;
  WebKitSettings* settings; /* the first view's rendering, and what a video room needs */
  char** hosts;
  int hostCount;
  gboolean started;
};

static void trust(WebKitNetworkSession* session, GTlsCertificate* certificate, char** hosts, int count) {
  for (int i = 0; certificate != NULL && i < count; ++i) {
    webkit_network_session_allow_tls_certificate_for_host(session, certificate, hosts[i]);
  }
}

static gboolean showSecond(gpointer data) {
  struct Second* second = data;
  char* dataDir = g_build_filename(g_get_user_data_dir(), "qlm-engine-floor", "web-data", NULL);
  char* cacheDir = g_build_filename(g_get_user_cache_dir(), "qlm-engine-floor", "web-cache", NULL);
  printf("second %" G_GINT64_FORMAT "\n", g_get_real_time() / 1000);
  fflush(stdout);
  WebKitNetworkSession* session = webkit_network_session_new(dataDir, cacheDir);
  g_free(dataDir);
  g_free(cacheDir);
  trust(session, second->certificate, second->hosts, second->hostCount);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings", second->settings, NULL));
  g_object_unref(session);
  gtk_widget_set_halign(view, GTK_ALIGN_START);
  gtk_widget_set_valign(view, GTK_ALIGN_START);
  gtk_widget_set_margin_start(view, 68);
  gtk_widget_set_margin_top(view, 148);
  gtk_widget_set_size_request(view, 320, 200);
  gtk_overlay_add_overlay(second->overlay, view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), second->url);
  return G_SOURCE_REMOVE;
}

static void firstLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  struct Second* second = data;
  if (event != WEBKIT_LOAD_FINISHED || second->started) return;
  second->started = TRUE;
  g_timeout_add_seconds(second->seconds, showSecond, second);
}

int main(int argc, char** argv) {
  const char* times = g_getenv("QLM_STARTUP_TIMES");
  timesOn = times != NULL && strcmp(times, "1") == 0;
  mark("main");
  struct Second second = {0};
  if (argc >= 4 && strcmp(argv[1], "--second") == 0) {
    second.url = argv[2];
    second.seconds = (guint)g_ascii_strtoull(argv[3], NULL, 10);
    argv += 3;
    argc -= 3;
  }
  if (argc != 2 && argc < 4) {
    fputs("usage: qlm-engine-floor [--second URL2 SECONDS] URL [CERTIFICATE HOST...]\n", stderr);
    return 2;
  }
  const char* renderer = g_getenv("QLM_RENDERER");
  gboolean gpu = FALSE;
  if (renderer != NULL && strcmp(renderer, "gpu") == 0) {
    gpu = TRUE;
  } else if (renderer != NULL && renderer[0] != '\0' && strcmp(renderer, "software") != 0) {
    fprintf(stderr, "[qlm] QLM_RENDERER is neither software nor gpu; using software\n");
  }
  gboolean hidesDrivers = !gpu && g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES") == NULL;
  if (!gpu) {
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    g_setenv("GDK_DISABLE", "gl", FALSE);
  }
  if (hidesDrivers) g_setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null", TRUE);
  gtk_init();
  mark("gtk-ready");
  if (timesOn) {
    g_signal_connect(webkit_web_context_get_default(), "initialize-web-process-extensions", G_CALLBACK(webProcessAsked),
                     NULL);
  }

  WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  GTlsCertificate* certificate = NULL;
  if (argc >= 4) {
    GError* error = NULL;
    certificate = g_tls_certificate_new_from_file(argv[2], &error);
    if (certificate == NULL) {
      fprintf(stderr, "[qlm] cannot read the certificate: %s\n", error->message);
      g_error_free(error);
      return 1;
    }
    trust(session, certificate, argv + 3, argc - 3);
  }
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(
      settings, gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings", settings, NULL));
  if (hidesDrivers) g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  mark("web-view-made");
  WebKitSettings* roomSettings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(roomSettings,
                                                   webkit_settings_get_hardware_acceleration_policy(settings));
  webkit_settings_set_enable_media_stream(roomSettings, TRUE);
  webkit_settings_set_enable_webrtc(roomSettings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(roomSettings, FALSE);
  second.settings = roomSettings;

  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "Engine floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 820);
  if (second.url != NULL) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), view);
    gtk_window_set_child(GTK_WINDOW(window), overlay);
    second.overlay = GTK_OVERLAY(overlay);
    second.certificate = certificate;
    second.hosts = argv + 3;
    second.hostCount = argc >= 4 ? argc - 3 : 0;
    g_signal_connect(view, "load-changed", G_CALLBACK(firstLoaded), &second);
  } else {
    gtk_window_set_child(GTK_WINDOW(window), view);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(closed), loop);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  if (timesOn) {
    g_signal_connect(window, "map", G_CALLBACK(windowMapped), NULL);
    g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), NULL);
  }
  mark("window-presented");
  gtk_window_present(GTK_WINDOW(window));
  mark("load-requested");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);

  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_object_unref(session);
  g_object_unref(settings);
  g_object_unref(roomSettings);
  if (certificate != NULL) g_object_unref(certificate);
  return 0;
}
