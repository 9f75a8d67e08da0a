#include "portal/platform/linux/toolkit/gtk_settings_window.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace qlm::gtk {

struct GtkSettingsWindow::Binding {
  GtkSettingsWindow* owner;
  std::size_t tab;
  std::size_t section;
  std::size_t row;
};

namespace {

// A link's address goes to the app's opener, which starts the browser without
// the program's own variables; GTK's launcher never runs. An address that
// does not parse opens nothing.
gboolean openThroughOpener(SystemOpener& opener, const char* uri) {
  if (uri != nullptr) {
    if (auto url = Url::parse(uri)) opener.open(*url);
  }
  return TRUE;
}

gboolean linkButtonActivated(GtkLinkButton* button, gpointer opener) {
  return openThroughOpener(*static_cast<SystemOpener*>(opener), gtk_link_button_get_uri(button));
}

gboolean aboutLinkActivated(GtkAboutDialog*, char* uri, gpointer opener) {
  return openThroughOpener(*static_cast<SystemOpener*>(opener), uri);
}

// The dialog's own website line: a label whose markup holds `href`.
GtkWidget* websiteLabel(GtkWidget* widget, const std::string& href) {
  if (GTK_IS_LABEL(widget) && std::string(gtk_label_get_label(GTK_LABEL(widget))).find(href) != std::string::npos) {
    return widget;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = websiteLabel(child, href)) return found;
  }
  return nullptr;
}

int toPixels(double points) { return static_cast<int>(std::lround(std::max(0.0, points))); }

// The desktop's own icons for the four tabs.
const char* tabIconName(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return "emblem-system-symbolic";
    case SettingsTab::security: return "channel-secure-symbolic";
    case SettingsTab::notifications: return "preferences-system-notifications-symbolic";
    case SettingsTab::about: return "help-about-symbolic";
  }
  return "emblem-system-symbolic";
}

// Texts are shown as they are: "&" is no markup.
void plainTitle(GtkWidget* row, const std::string& title) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(row), "use-markup") != nullptr) {
    g_object_set(row, "use-markup", FALSE, nullptr);
  }
  adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
}

// A row of the group's list that holds a button or a note, so that it keeps
// its place among the other rows (the group puts anything else after the list).
GtkWidget* plainRow(GtkWidget* child, const std::string& title) {
  GtkWidget* row = adw_preferences_row_new();
  plainTitle(row, title);
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
  gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), FALSE);
  // Tab goes to the button inside, never to a row that only holds it.
  gtk_widget_set_focusable(row, FALSE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
  gtk_widget_set_margin_start(child, 12);
  gtk_widget_set_margin_end(child, 12);
  gtk_widget_set_margin_top(child, 8);
  gtk_widget_set_margin_bottom(child, 8);
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), child);
  return row;
}

GtkWidget* label(const std::string& text, std::initializer_list<const char*> classes) {
  GtkWidget* made = gtk_label_new(text.c_str());
  for (const char* each : classes) gtk_widget_add_css_class(made, each);
  return made;
}

std::optional<SettingsTab> tabNamed(const char* name) { return name ? settingsTabFromRawValue(name) : std::nullopt; }

template <class Visit>
void eachDescendant(GtkWidget* root, const Visit& visit) {
  for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
    visit(child);
    eachDescendant(child, visit);
  }
}

// The toolkit's inner parts a screen reader would otherwise read by their
// type names: a combo row's list takes the row's title, and the tab
// switcher's icons are left out (each tab is named by its title).
void nameInnerParts(GtkWidget* root) {
  eachDescendant(root, [](GtkWidget* widget) {
    if (ADW_IS_COMBO_ROW(widget)) {
      const char* title = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(widget));
      eachDescendant(widget, [title](GtkWidget* inner) {
        if (GTK_IS_LIST_VIEW(inner)) {
          gtk_accessible_update_property(GTK_ACCESSIBLE(inner), GTK_ACCESSIBLE_PROPERTY_LABEL, title, -1);
        }
      });
    }
  });
}

// A combo row's list opens with the focus on its first item whatever is
// chosen, so one press of Down from "5 minutes" chose "5 minutes" again.
// The focus starts on the chosen item instead, as it does for a pointer.
void focusChosenItemOnOpen(GtkWidget* comboRow) {
  eachDescendant(comboRow, [comboRow](GtkWidget* inner) {
    if (!GTK_IS_POPOVER(inner)) return;
    g_signal_connect(inner, "map", G_CALLBACK(+[](GtkWidget* popover, gpointer row) {
                       const guint chosen = adw_combo_row_get_selected(ADW_COMBO_ROW(row));
                       eachDescendant(popover, [chosen](GtkWidget* list) {
                         if (!GTK_IS_LIST_VIEW(list)) return;
                         guint position = 0;
                         for (GtkWidget* item = gtk_widget_get_first_child(list); item;
                              item = gtk_widget_get_next_sibling(item)) {
                           if (position++ == chosen) {
                             gtk_widget_grab_focus(item);
                             return;
                           }
                         }
                       });
                     }),
                     comboRow);
  });
}

// The choices of a combo row's list: each item named by its title for
// screen readers (the row's own factory leaves them unnamed), with the
// check mark on the chosen one.
GtkListItemFactory* namedChoiceFactory() {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GObject* object, gpointer) {
                     GtkListItem* item = GTK_LIST_ITEM(object);
                     GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
                     GtkWidget* title = gtk_label_new(nullptr);
                     gtk_label_set_xalign(GTK_LABEL(title), 0);
                     gtk_widget_set_hexpand(title, TRUE);
                     GtkWidget* mark = gtk_image_new_from_icon_name("object-select-symbolic");
                     gtk_accessible_update_state(GTK_ACCESSIBLE(mark), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
                     // Shown or see-through, so that every item keeps the mark's room.
                     g_object_bind_property_full(
                         item, "selected", mark, "opacity", G_BINDING_SYNC_CREATE,
                         +[](GBinding*, const GValue* selected, GValue* opacity, gpointer) -> gboolean {
                           g_value_set_double(opacity, g_value_get_boolean(selected) ? 1.0 : 0.0);
                           return TRUE;
                         },
                         nullptr, nullptr, nullptr);
                     gtk_box_append(GTK_BOX(box), title);
                     gtk_box_append(GTK_BOX(box), mark);
                     gtk_list_item_set_child(item, box);
                   }),
                   nullptr);
  g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GObject* object, gpointer) {
                     GtkListItem* item = GTK_LIST_ITEM(object);
                     auto* choice = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
                     const char* text = choice != nullptr ? gtk_string_object_get_string(choice) : "";
                     gtk_label_set_text(GTK_LABEL(gtk_widget_get_first_child(gtk_list_item_get_child(item))), text);
                     gtk_list_item_set_accessible_label(item, text);
                   }),
                   nullptr);
  return factory;
}

void hideSwitcherIcons(GtkWidget* switcher) {
  eachDescendant(switcher, [](GtkWidget* widget) {
    if (GTK_IS_IMAGE(widget))
      gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  });
}

// The header bar's close button takes the focus like any other button, so
// the keyboard reaches it.
void focusableWindowButtons(GtkWidget* root) {
  eachDescendant(root, [](GtkWidget* widget) {
    if (GTK_IS_WINDOW_CONTROLS(widget)) {
      gtk_widget_set_can_focus(widget, TRUE);
      eachDescendant(widget, [](GtkWidget* inner) {
        gtk_widget_set_can_focus(inner, TRUE);
        if (GTK_IS_BUTTON(inner)) gtk_widget_set_focusable(inner, TRUE);
      });
    }
  });
}

}  // namespace

GtkSettingsWindow::GtkSettingsWindow(GtkShell& shell, SystemOpener& opener, const SettingsWindowShape& shape,
                                     std::shared_ptr<AppSettingsModel> model, std::function<void()> becameKey,
                                     const std::optional<std::string>& iconPath)
    : shell_(shell), opener_(opener), model_(std::move(model)), becameKey_(std::move(becameKey)), shape_(shape) {
  tabs_[0].tab = SettingsTab::general;
  tabs_[1].tab = SettingsTab::security;
  tabs_[2].tab = SettingsTab::notifications;
  window_ = linux_backend::GObjectPtr<GtkWindow>::refSink(GTK_WINDOW(adw_window_new()));
  gtk_window_set_application(window_.get(), shell_.application());
  gtk_window_set_title(window_.get(), shape_.title.c_str());
  gtk_window_set_hide_on_close(window_.get(), TRUE);
  // Resizable, and at least its content's size: larger text makes it larger.
  gtk_window_set_resizable(window_.get(), TRUE);
  GtkEventController* keys = gtk_shortcut_controller_new();
  for (const char* trigger : {"Escape", "<Control>w"}) {
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), gtk_named_action_new("window.close")));
  }
  gtk_widget_add_controller(GTK_WIDGET(window_.get()), keys);
  width_ = toPixels(shape_.contentSize.width);
  height_ = toPixels(shape_.contentSize.height);

  // Header: the icon, "Quellmoor" and the flavor's subtitle.
  const SettingsHeader header = settingsHeader(model_->isClientApp);
  GtkWidget* title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* icon =
      iconPath ? gtk_image_new_from_file(iconPath->c_str()) : gtk_image_new_from_icon_name("application-x-executable");
  gtk_image_set_pixel_size(GTK_IMAGE(icon), toPixels(settingsLogoSize));
  gtk_widget_set_size_request(icon, toPixels(settingsLogoSize), toPixels(settingsLogoSize));
  gtk_accessible_update_property(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_PROPERTY_LABEL, header.iconLabel.c_str(), -1);
  gtk_box_append(GTK_BOX(title), icon);
  GtkWidget* names = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
  GtkWidget* name = label(header.title, {"heading"});
  GtkWidget* subtitle = label(header.subtitle, {"dim-label"});
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_label_set_xalign(GTK_LABEL(subtitle), 0);
  gtk_box_append(GTK_BOX(names), name);
  gtk_box_append(GTK_BOX(names), subtitle);
  gtk_widget_set_valign(names, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(title), names);
  GtkWidget* bar = adw_header_bar_new();
  adw_header_bar_set_title_widget(ADW_HEADER_BAR(bar), title);
  // Titled and closable only: no minimize or maximize button.
  adw_header_bar_set_decoration_layout(ADW_HEADER_BAR(bar), ":close");

  // The four tabs as pages of a stack, switched from the bar below the header.
  stack_ = adw_view_stack_new();
  gtk_widget_set_vexpand(stack_, TRUE);
  for (auto& view : tabs_) {
    view.page = adw_preferences_page_new();
    buildTab(view, settingsForm(*model_, view.tab));
  }
  for (const auto& label : settingsTabLabels()) {
    GtkWidget* child = nullptr;
    for (auto& view : tabs_) {
      if (view.tab == label.tab) child = view.page;
    }
    if (child == nullptr) child = makeAbout();
    const std::string tabTitle(label.title);
    const std::string tabName(toRawValue(label.tab));
    AdwViewStackPage* page =
        adw_view_stack_add_titled(ADW_VIEW_STACK(stack_), child, tabName.c_str(), tabTitle.c_str());
    adw_view_stack_page_set_icon_name(page, tabIconName(label.tab));
  }
  adw_view_stack_set_visible_child_name(ADW_VIEW_STACK(stack_), std::string(toRawValue(model_->tab.value())).c_str());
  GtkWidget* switcher = adw_view_switcher_new();
  adw_view_switcher_set_policy(ADW_VIEW_SWITCHER(switcher), ADW_VIEW_SWITCHER_POLICY_NARROW);
  adw_view_switcher_set_stack(ADW_VIEW_SWITCHER(switcher), ADW_VIEW_STACK(stack_));
  gtk_accessible_update_property(GTK_ACCESSIBLE(switcher), GTK_ACCESSIBLE_PROPERTY_LABEL, "Settings", -1);
  gtk_widget_set_margin_start(switcher, 20);
  gtk_widget_set_margin_end(switcher, 20);
  gtk_widget_set_margin_bottom(switcher, 4);

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(content), bar);
  gtk_box_append(GTK_BOX(content), switcher);
  GtkWidget* divider = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_set_margin_top(divider, 8);
  gtk_box_append(GTK_BOX(content), divider);
  gtk_box_append(GTK_BOX(content), stack_);
  // The window is the tab's size unless its content needs more: as wide as
  // the rows' text, and scrolling where it is taller (the form pages also
  // scroll themselves).
  frame_ = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(frame_), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(frame_), FALSE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(frame_), FALSE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(frame_), content);
  content_ = content;
  fitFrame();
  adw_window_set_content(ADW_WINDOW(window_.get()), frame_);

  hideSwitcherIcons(switcher);
  nameInnerParts(stack_);
  g_signal_connect(GTK_WIDGET(window_.get()), "map",
                   G_CALLBACK(+[](GtkWidget* window, gpointer) { focusableWindowButtons(window); }), nullptr);
  g_signal_connect(stack_, "notify::visible-child-name", G_CALLBACK(visibleTabChanged), this);
  g_signal_connect(window_.get(), "notify::is-active", G_CALLBACK(activeChanged), this);
  model_->objectWillChange = [this] { scheduleRedraw(); };
  shell_.addWindow(window_.get(), GtkShell::Kind::settings);
}

GtkSettingsWindow::~GtkSettingsWindow() {
  model_->objectWillChange = [] {};
  if (idle_ != 0) g_source_remove(idle_);
  g_signal_handlers_disconnect_by_data(stack_, this);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (question_ != nullptr) {
    for (auto& binding : bindings_) g_signal_handlers_disconnect_by_data(question_, binding.get());
    adw_dialog_force_close(question_);
  }
  shell_.removeWindow(window_.get());
  gtk_window_destroy(window_.get());
}

void GtkSettingsWindow::buildTab(TabView& view, SettingsForm form) {
  for (GtkWidget* group : view.groups)
    adw_preferences_page_remove(ADW_PREFERENCES_PAGE(view.page), ADW_PREFERENCES_GROUP(group));
  view.groups.clear();
  view.controls.clear();
  for (std::size_t s = 0; s < form.sections.size(); ++s) {
    const auto& section = form.sections[s];
    GtkWidget* group = adw_preferences_group_new();
    gchar* escaped = g_markup_escape_text(section.title.c_str(), -1);  // the group's title is markup
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(group), escaped);
    g_free(escaped);
    std::vector<GtkWidget*> controls;
    for (std::size_t r = 0; r < section.rows.size(); ++r) {
      GtkWidget* control = nullptr;
      adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), makeRow(view, s, r, section.rows[r], &control));
      controls.push_back(control);
    }
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(view.page), ADW_PREFERENCES_GROUP(group));
    view.groups.push_back(group);
    view.controls.push_back(std::move(controls));
  }
  nameInnerParts(view.page);
  view.shown = std::move(form);
}

GtkWidget* GtkSettingsWindow::makeRow(TabView& view, std::size_t section, std::size_t row, const SettingsRow& shown,
                                      GtkWidget** control) {
  const std::size_t tabIndex = static_cast<std::size_t>(&view - tabs_.data());
  bindings_.push_back(std::make_unique<Binding>(Binding{this, tabIndex, section, row}));
  Binding* binding = bindings_.back().get();
  switch (shown.kind) {
    case SettingsRowKind::toggle: {
      GtkWidget* made = adw_action_row_new();
      plainTitle(made, shown.title);
      GtkWidget* toggle = gtk_switch_new();
      gtk_switch_set_active(GTK_SWITCH(toggle), shown.on);
      gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
      adw_action_row_add_suffix(ADW_ACTION_ROW(made), toggle);
      adw_action_row_set_activatable_widget(ADW_ACTION_ROW(made), toggle);
      g_signal_connect(toggle, "notify::active", G_CALLBACK(+[](GtkSwitch* widget, GParamSpec*, Binding* b) {
                         b->owner->act(*b, gtk_switch_get_active(widget) != FALSE, std::nullopt);
                       }),
                       binding);
      *control = toggle;
      return made;
    }
    case SettingsRowKind::choice: {
      GtkWidget* made = adw_combo_row_new();
      plainTitle(made, shown.title);
      std::vector<const char*> titles;
      for (const auto& each : shown.choices) titles.push_back(each.c_str());
      titles.push_back(nullptr);
      auto list = linux_backend::GObjectPtr<GtkStringList>::adopt(gtk_string_list_new(titles.data()));
      adw_combo_row_set_model(ADW_COMBO_ROW(made), G_LIST_MODEL(list.get()));
      adw_combo_row_set_selected(ADW_COMBO_ROW(made), static_cast<guint>(shown.selected));
      auto choices = linux_backend::GObjectPtr<GtkListItemFactory>::adopt(namedChoiceFactory());
      adw_combo_row_set_list_factory(ADW_COMBO_ROW(made), choices.get());
      focusChosenItemOnOpen(made);
      g_signal_connect(made, "notify::selected", G_CALLBACK(+[](AdwComboRow* widget, GParamSpec*, Binding* b) {
                         const guint selected = adw_combo_row_get_selected(widget);
                         if (selected != GTK_INVALID_LIST_POSITION) b->owner->act(*b, std::nullopt, selected);
                       }),
                       binding);
      *control = made;
      return made;
    }
    case SettingsRowKind::value: {
      GtkWidget* made = adw_action_row_new();
      plainTitle(made, shown.title);
      GtkWidget* text = label(shown.value, {"dim-label"});
      gtk_label_set_selectable(GTK_LABEL(text), FALSE);
      adw_action_row_add_suffix(ADW_ACTION_ROW(made), text);
      *control = text;
      return made;
    }
    case SettingsRowKind::button: {
      GtkWidget* button = gtk_button_new_with_label(shown.title.c_str());
      gtk_widget_set_halign(button, GTK_ALIGN_START);
      if (shown.confirmation) gtk_widget_add_css_class(button, "destructive-action");
      g_signal_connect(button, "clicked",
                       G_CALLBACK(+[](GtkButton*, Binding* b) { b->owner->act(*b, std::nullopt, std::nullopt); }),
                       binding);
      *control = button;
      return plainRow(button, shown.title);
    }
    case SettingsRowKind::note: {
      GtkWidget* text = label(shown.title, {"caption", "dim-label"});
      gtk_label_set_wrap(GTK_LABEL(text), TRUE);
      gtk_label_set_xalign(GTK_LABEL(text), 0);
      *control = nullptr;
      return plainRow(text, shown.title);
    }
  }
  return plainRow(gtk_label_new(""), "");
}

void GtkSettingsWindow::updateTab(TabView& view, SettingsForm form) {
  updating_ = true;
  for (std::size_t s = 0; s < form.sections.size(); ++s) {
    for (std::size_t r = 0; r < form.sections[s].rows.size(); ++r) {
      const SettingsRow& row = form.sections[s].rows[r];
      GtkWidget* control = view.controls[s][r];
      if (control == nullptr) continue;
      switch (row.kind) {
        case SettingsRowKind::toggle:
          if ((gtk_switch_get_active(GTK_SWITCH(control)) != FALSE) != row.on)
            gtk_switch_set_active(GTK_SWITCH(control), row.on);
          break;
        case SettingsRowKind::choice:
          if (adw_combo_row_get_selected(ADW_COMBO_ROW(control)) != row.selected) {
            adw_combo_row_set_selected(ADW_COMBO_ROW(control), static_cast<guint>(row.selected));
          }
          break;
        case SettingsRowKind::value: gtk_label_set_text(GTK_LABEL(control), row.value.c_str()); break;
        case SettingsRowKind::button:
        case SettingsRowKind::note: break;
      }
    }
  }
  view.shown = std::move(form);
  updating_ = false;
}

GtkWidget* GtkSettingsWindow::makeAbout() {
  const SettingsAbout about = settingsAbout(*model_, shape_.copyright);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(box, 20);
  gtk_widget_set_margin_end(box, 20);
  gtk_box_append(GTK_BOX(box), label(about.name, {"title-3"}));
  GtkWidget* version = label(about.versionLine, {"dim-label"});
  gtk_label_set_selectable(GTK_LABEL(version), TRUE);
  gtk_box_append(GTK_BOX(box), version);
  GtkWidget* links = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 18);
  gtk_widget_set_halign(links, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(links, 12);
  for (const auto& link : about.links) {
    const std::string address = link.url.absoluteString();
    GtkWidget* button = gtk_link_button_new_with_label(address.c_str(), link.title.c_str());
    g_signal_connect(button, "activate-link", G_CALLBACK(linkButtonActivated), &opener_);
    gtk_box_append(GTK_BOX(links), button);
  }
  gtk_box_append(GTK_BOX(box), links);
  GtkWidget* copyright = label(about.copyright, {"caption", "dim-label"});
  gtk_widget_set_margin_top(copyright, 10);
  gtk_box_append(GTK_BOX(box), copyright);
  return box;
}

void GtkSettingsWindow::act(const Binding& binding, std::optional<bool> on, std::optional<std::size_t> chosen) {
  if (updating_) return;  // the window itself is showing the model's value
  TabView& view = tabs_[binding.tab];
  // The row as the model has it now: its action acts on the present record.
  SettingsForm form = settingsForm(*model_, view.tab);
  if (binding.section >= form.sections.size() || binding.row >= form.sections[binding.section].rows.size()) return;
  const SettingsRow row = form.sections[binding.section].rows[binding.row];
  switch (row.kind) {
    case SettingsRowKind::toggle:
      if (on && row.toggled) row.toggled(*on);
      break;
    case SettingsRowKind::choice:
      if (chosen && row.chosen) row.chosen(*chosen);
      break;
    case SettingsRowKind::button:
      if (row.confirmation) {
        ask(*row.confirmation, binding);
      } else if (row.pressed) {
        row.pressed();
      }
      break;
    case SettingsRowKind::value:
    case SettingsRowKind::note: break;
  }
  // A control the model did not follow (a refused login item) falls back to what is true.
  scheduleRedraw();
}

void GtkSettingsWindow::ask(const ForgetSignInQuestion& question, const Binding& binding) {
  if (question_ != nullptr) {
    gtk_window_present(window_.get());
    return;
  }
  AdwDialog* dialog = adw_alert_dialog_new(question.title.c_str(), question.message.c_str());
  AdwAlertDialog* alert = ADW_ALERT_DIALOG(dialog);
  adw_alert_dialog_add_response(alert, "cancel", question.cancel.c_str());
  adw_alert_dialog_add_response(alert, "confirm", question.confirm.c_str());
  adw_alert_dialog_set_response_appearance(alert, "confirm", ADW_RESPONSE_DESTRUCTIVE);
  adw_alert_dialog_set_default_response(alert, "cancel");
  adw_alert_dialog_set_close_response(alert, "cancel");
  question_ = dialog;
  bindings_.push_back(std::make_unique<Binding>(binding));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](AdwAlertDialog*, const char* response, Binding* b) {
                     GtkSettingsWindow* self = b->owner;
                     self->question_ = nullptr;  // the dialog closes itself after answering
                     if (g_strcmp0(response, "confirm") != 0) return;
                     SettingsForm form = settingsForm(*self->model_, self->tabs_[b->tab].tab);
                     if (b->section < form.sections.size() && b->row < form.sections[b->section].rows.size()) {
                       const SettingsRow& row = form.sections[b->section].rows[b->row];
                       if (row.confirmation && row.pressed) row.pressed();
                     }
                   }),
                   bindings_.back().get());
  // Shown inside the settings window, over its content.
  adw_dialog_present(dialog, GTK_WIDGET(window_.get()));
  gtk_window_present(window_.get());
}

void GtkSettingsWindow::scheduleRedraw() {
  if (idle_ == 0) idle_ = g_idle_add(redrawWhenIdle, this);
}

gboolean GtkSettingsWindow::redrawWhenIdle(gpointer data) {
  auto* self = static_cast<GtkSettingsWindow*>(data);
  self->idle_ = 0;
  self->redrawNow();
  return G_SOURCE_REMOVE;
}

void GtkSettingsWindow::redrawNow() {
  if (idle_ != 0) {
    g_source_remove(idle_);
    idle_ = 0;
  }
  for (auto& view : tabs_) {
    SettingsForm form = settingsForm(*model_, view.tab);
    if (form.sameShape(view.shown)) {
      updateTab(view, std::move(form));
    } else {
      buildTab(view, std::move(form));
    }
  }
  const std::string wanted(toRawValue(model_->tab.value()));
  if (g_strcmp0(adw_view_stack_get_visible_child_name(ADW_VIEW_STACK(stack_)), wanted.c_str()) != 0) {
    updating_ = true;
    adw_view_stack_set_visible_child_name(ADW_VIEW_STACK(stack_), wanted.c_str());
    updating_ = false;
  }
}

void GtkSettingsWindow::visibleTabChanged(AdwViewStack* stack, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkSettingsWindow*>(data);
  if (self->updating_) return;
  if (auto tab = tabNamed(adw_view_stack_get_visible_child_name(stack))) self->model_->tab = *tab;
}

void GtkSettingsWindow::activeChanged(GtkWindow* window, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkSettingsWindow*>(data);
  const bool active = gtk_window_is_active(window) != FALSE;
  const bool gained = active && !self->wasActive_;
  self->wasActive_ = active;
  if (gained && self->becameKey_) self->becameKey_();
}

void GtkSettingsWindow::makeKeyAndOrderFront() {
  if (shell_.hidden()) {
    shell_.showWithApp(window_.get());
    return;
  }
  gtk_window_present(window_.get());
}

void GtkSettingsWindow::orderOut() {
  // The forget question is inside the window: it hides and comes back with it.
  gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE);
  shell_.keepOffScreen(window_.get());
}

bool GtkSettingsWindow::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(window_.get())) != FALSE; }

void GtkSettingsWindow::close() {
  if (question_ != nullptr) adw_dialog_close(question_);  // answers its close response, "cancel"
  gtk_window_close(window_.get());  // hides: the window keeps its model and its tab
  shell_.keepOffScreen(window_.get());
}

SettingsFrame GtkSettingsWindow::frame() const {
  return {0, 0, static_cast<double>(width_), static_cast<double>(height_)};
}

SettingsFrame GtkSettingsWindow::frameForContentSize(Size size) const { return {0, 0, size.width, size.height}; }

void GtkSettingsWindow::setFrame(const SettingsFrame& next, bool) {
  // The header bar is part of the content here, so the content's size is
  // the window's; the desktop keeps the window's top edge where it was.
  width_ = toPixels(next.width);
  height_ = toPixels(next.height);
  fitFrame();
}

void GtkSettingsWindow::fitFrame() {
  auto* frame = GTK_SCROLLED_WINDOW(frame_);
  // The tab's width, or the content's when its text needs more.
  gtk_widget_set_size_request(content_, width_, -1);
  // The tab's height; taller content scrolls. Maximum first, so the minimum
  // never exceeds it on the way.
  gtk_scrolled_window_set_min_content_height(frame, -1);
  gtk_scrolled_window_set_max_content_height(frame, height_);
  gtk_scrolled_window_set_min_content_height(frame, height_);
  gtk_window_set_default_size(window_.get(), width_, height_);
}

GtkSettingsWindowSystem::~GtkSettingsWindowSystem() {
  if (!about_) return;
  g_signal_handlers_disconnect_by_data(about_.get(), &opener_);
  if (website_ != nullptr) g_signal_handlers_disconnect_by_data(website_, &opener_);
  shell_.removeWindow(about_.get());
  gtk_window_destroy(about_.get());
}

std::shared_ptr<SettingsWindow> GtkSettingsWindowSystem::makeSettingsWindow(const SettingsWindowShape& shape,
                                                                            std::shared_ptr<AppSettingsModel> model,
                                                                            std::function<void()> becameKey) {
  adw_init();
  return std::make_shared<GtkSettingsWindow>(shell_, opener_, shape, std::move(model), std::move(becameKey), iconPath_);
}

void GtkSettingsWindowSystem::showAboutPanel(const AboutPanelOptions& options) {
  adw_init();
  if (!about_) {
    about_ = linux_backend::GObjectPtr<GtkWindow>::refSink(GTK_WINDOW(gtk_about_dialog_new()));
    gtk_window_set_hide_on_close(about_.get(), TRUE);
    gtk_window_set_application(about_.get(), shell_.application());
    g_signal_connect(about_.get(), "activate-link", G_CALLBACK(aboutLinkActivated), &opener_);
    shell_.addWindow(about_.get(), GtkShell::Kind::settings);
    if (iconPath_) {
      auto logo =
          linux_backend::GObjectPtr<GdkTexture>::adopt(gdk_texture_new_from_filename(iconPath_->c_str(), nullptr));
      if (logo) gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about_.get()), GDK_PAINTABLE(logo.get()));
    }
  }
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(about_.get());
  gtk_about_dialog_set_program_name(dialog, options.name.c_str());
  // The short version alone: no build number after it.
  gtk_about_dialog_set_version(dialog, options.shortVersion.empty() ? nullptr : options.shortVersion.c_str());
  gtk_about_dialog_set_copyright(dialog, options.copyright.empty() ? nullptr : options.copyright.c_str());
  // The practice's site as the credits line, a link when it is an address.
  if (options.creditsLink) {
    const std::string link = options.creditsLink->absoluteString();
    gtk_about_dialog_set_website(dialog, link.c_str());
    gtk_about_dialog_set_website_label(dialog, options.credits.c_str());
    gtk_about_dialog_set_comments(dialog, nullptr);
    showWebsite(link, options.credits);
  } else {
    gtk_about_dialog_set_website(dialog, nullptr);
    gtk_about_dialog_set_comments(dialog, options.credits.c_str());
    if (website_ != nullptr) gtk_widget_set_visible(website_, FALSE);
  }
  if (shell_.hidden()) {
    shell_.showWithApp(about_.get());
  } else {
    gtk_window_present(about_.get());
  }
}

// The dialog draws its website as a label with markup, which assistive
// technologies read as text and Tab may pass by; a link button in its place
// is a link to both. Its click goes through the app's opener as the label's did.
void GtkSettingsWindowSystem::showWebsite(const std::string& address, const std::string& text) {
  char* escaped = g_markup_escape_text(address.c_str(), -1);
  GtkWidget* label = websiteLabel(GTK_WIDGET(about_.get()), std::string("href=\"") + escaped + "\"");
  g_free(escaped);
  if (label == nullptr || !GTK_IS_BOX(gtk_widget_get_parent(label))) return;  // the label stays, a link still
  if (website_ == nullptr) {
    website_ = gtk_link_button_new(address.c_str());
    g_signal_connect(website_, "activate-link", G_CALLBACK(linkButtonActivated), &opener_);
    gtk_box_insert_child_after(GTK_BOX(gtk_widget_get_parent(label)), website_, label);
  }
  gtk_link_button_set_uri(GTK_LINK_BUTTON(website_), address.c_str());
  gtk_button_set_label(GTK_BUTTON(website_), text.c_str());
  gtk_widget_set_visible(website_, TRUE);
  gtk_widget_set_visible(label, FALSE);
}

void GtkSettingsWindowSystem::orderOutAboutPanel() {
  if (!about_) return;
  gtk_widget_set_visible(GTK_WIDGET(about_.get()), FALSE);
  shell_.keepOffScreen(about_.get());
}

}  // namespace qlm::gtk
