// Prints the accessibility tree of one process's application as a screen
// reader reads it from the desktop's AT-SPI registry: one line per object,
// "depth<TAB>role<TAB>name<TAB>enabled|disabled".
// Usage: qlm-atspi-tree PID. Exit 1 when no application of that process is there.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int deepest = 40;

std::string owned(gchar* text) {
  std::string value = text != nullptr ? text : "";
  g_free(text);
  return value;
}

// An object without a name of its own is called by the labels it names as
// its own, as screen readers read it: GTK 4.18's menu items have no name,
// and their labels answer only through their text.
std::string nameOf(AtspiAccessible* object) {
  std::string name = owned(atspi_accessible_get_name(object, nullptr));
  if (!name.empty()) return name;
  GArray* relations = atspi_accessible_get_relation_set(object, nullptr);
  if (relations == nullptr) return name;
  for (guint index = 0; index < relations->len; ++index) {
    AtspiRelation* relation = g_array_index(relations, AtspiRelation*, index);
    if (atspi_relation_get_relation_type(relation) != ATSPI_RELATION_LABELLED_BY) continue;
    for (gint at = 0; at < atspi_relation_get_n_targets(relation); ++at) {
      AtspiAccessible* label = atspi_relation_get_target(relation, at);
      if (label == nullptr) continue;
      std::string part = owned(atspi_accessible_get_name(label, nullptr));
      if (AtspiText* text = part.empty() ? atspi_accessible_get_text_iface(label) : nullptr) {
        part = owned(atspi_text_get_text(text, 0, -1, nullptr));
        g_object_unref(text);
      }
      g_object_unref(label);
      if (!part.empty()) name += (name.empty() ? "" : " ") + part;
    }
  }
  for (guint index = 0; index < relations->len; ++index)
    g_object_unref(g_array_index(relations, AtspiRelation*, index));
  g_array_free(relations, TRUE);
  return name;
}

void print(AtspiAccessible* object, int depth) {
  if (depth > deepest) return;
  const std::string role = owned(atspi_accessible_get_role_name(object, nullptr));
  const std::string name = nameOf(object);
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  // GTK marks what can be used as sensitive (its items of disabled actions are not).
  const bool enabled = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
  if (states != nullptr) g_object_unref(states);
  std::printf("%d\t%s\t%s\t%s\n", depth, role.c_str(), name.c_str(), enabled ? "enabled" : "disabled");
  const int count = atspi_accessible_get_child_count(object, nullptr);
  for (int index = 0; index < count; ++index) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
    if (child == nullptr) continue;
    print(child, depth + 1);
    g_object_unref(child);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long wanted = std::strtol(argv[1], nullptr, 10);
  if (atspi_init() < 0) return 1;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  bool found = false;
  const int count = atspi_accessible_get_child_count(desktop, nullptr);
  for (int index = 0; index < count && !found; ++index) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, index, nullptr);
    if (app == nullptr) continue;
    if (static_cast<long>(atspi_accessible_get_process_id(app, nullptr)) == wanted) {
      found = true;
      print(app, 0);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  std::fflush(stdout);
  return found ? 0 : 1;
}
