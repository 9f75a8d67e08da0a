// Prints the accessibility tree of one process's application as a screen
// reader reads it from the desktop's AT-SPI registry: one line per object,
// "depth<TAB>role<TAB>name<TAB>enabled|disabled<TAB>width<TAB>height<TAB>shown|unshown"
// (the size the object takes in its window, 0 0 when it tells none; shown
// when it is on screen).
// Usage: qlm-atspi-tree PID [--press INDEX ROLE NAME | --set-text INDEX ROLE NAME TEXT].
// With --press it also runs the first action (a button's "press") of the
// object at INDEX in that order, as a screen reader's user does; with
// --set-text it replaces the text of that editable object, as a screen
// reader's user types it; either once it checks that the object there still
// has that role and name. Exit 1 when no application of that process is
// there, 3 when the object is not there, 4 when its action failed.
#include <atspi/atspi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace {
constexpr int deepest = 40;

// One field of one line: a page's names may hold tabs and line breaks.
std::string owned(gchar* text) {
  std::string value = text != nullptr ? text : "";
  g_free(text);
  const auto breaksTheLine = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  std::replace_if(value.begin(), value.end(), breaksTheLine, ' ');
  return value;
}

struct Press {
  long index = 0;
  std::string role;
  std::string name;
  std::optional<std::string> text;  // replaces the object's text instead of pressing it
  int outcome = 3;
};

int pressed(AtspiAccessible* object) {
  AtspiAction* action = atspi_accessible_get_action_iface(object);
  if (action == nullptr) return 4;
  GError* error = nullptr;
  const bool done = atspi_action_get_n_actions(action, nullptr) > 0 && atspi_action_do_action(action, 0, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(action);
  return done ? 0 : 4;
}

int textSet(AtspiAccessible* object, const std::string& text) {
  AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
  if (editable == nullptr) return 4;
  GError* error = nullptr;
  const bool done = atspi_editable_text_set_text_contents(editable, text.c_str(), &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(editable);
  return done ? 0 : 4;
}

std::pair<int, int> sizeOf(AtspiAccessible* object) {
  AtspiComponent* component = atspi_accessible_get_component_iface(object);
  if (component == nullptr) return {0, 0};
  AtspiRect* extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_WINDOW, nullptr);
  g_object_unref(component);
  if (extents == nullptr) return {0, 0};
  const std::pair<int, int> size{extents->width, extents->height};
  g_free(extents);
  return size;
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

void print(AtspiAccessible* object, int depth, long& at, std::optional<Press>& press) {
  if (depth > deepest) return;
  const std::string role = owned(atspi_accessible_get_role_name(object, nullptr));
  const std::string name = nameOf(object);
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  // GTK marks what can be used as sensitive (its items of disabled actions are not).
  const bool enabled = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
  const bool shown = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
  if (states != nullptr) g_object_unref(states);
  const auto [width, height] = sizeOf(object);
  std::printf("%d\t%s\t%s\t%s\t%d\t%d\t%s\n", depth, role.c_str(), name.c_str(), enabled ? "enabled" : "disabled",
              width, height, shown ? "shown" : "unshown");
  if (press && press->index == at && press->role == role && press->name == name) {
    press->outcome = press->text ? textSet(object, *press->text) : pressed(object);
  }
  ++at;
  const int count = atspi_accessible_get_child_count(object, nullptr);
  for (int index = 0; index < count; ++index) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
    if (child == nullptr) continue;
    print(child, depth + 1, at, press);
    g_object_unref(child);
  }
}
}  // namespace

int main(int argc, char** argv) {
  const bool pressing = argc == 6 && std::string(argv[2]) == "--press";
  const bool typing = argc == 7 && std::string(argv[2]) == "--set-text";
  if (argc != 2 && !pressing && !typing) return 2;
  const long wanted = std::strtol(argv[1], nullptr, 10);
  std::optional<Press> press;
  if (argc > 2) {
    press = Press{};
    press->index = std::strtol(argv[3], nullptr, 10);
    press->role = argv[4];
    press->name = argv[5];
  }
  if (typing) press->text = argv[6];
  if (atspi_init() < 0) return 1;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  bool found = false;
  const int count = atspi_accessible_get_child_count(desktop, nullptr);
  for (int index = 0; index < count && !found; ++index) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, index, nullptr);
    if (app == nullptr) continue;
    if (static_cast<long>(atspi_accessible_get_process_id(app, nullptr)) == wanted) {
      found = true;
      long at = 0;
      print(app, 0, at, press);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  std::fflush(stdout);
  if (!found) return 1;
  return press ? press->outcome : 0;
}
