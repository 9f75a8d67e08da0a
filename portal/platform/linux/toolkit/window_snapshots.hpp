#pragma once
// Test builds only (QLM_TEST_DEVICES): an object on the app's own session-bus
// connection that draws one of the app's windows as GTK renders it and hands
// the picture back as PNG bytes, so that end-to-end tests can see the app on
// a compositor that lets no client read another's pixels. It only draws:
// nothing the caller sends changes the app. Released builds export nothing.
typedef struct _GApplication GApplication;

namespace qlm::gtk {

// The interface and the object's path under the application's own.
inline constexpr const char* windowSnapshotsInterface = "org.quellmoor.TestWindowSnapshots";
inline constexpr const char* windowSnapshotsPathSuffix = "/TestWindowSnapshots";

// Exports the object on the registered application's connection; its
// registration id, 0 when none was made (a released build, no connection).
unsigned exportWindowSnapshots(GApplication* application);
void unexportWindowSnapshots(GApplication* application, unsigned registration);

}  // namespace qlm::gtk
