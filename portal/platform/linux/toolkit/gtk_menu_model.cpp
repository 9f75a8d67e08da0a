#include "portal/platform/linux/toolkit/gtk_menu_model.hpp"

#include <map>

namespace qlm::gtk {

namespace {
const std::map<char, std::string>& punctuationNames() {
  static const std::map<char, std::string> names{
      {',', "comma"},       {'.', "period"},       {'?', "question"}, {'+', "plus"},  {'-', "minus"},
      {'[', "bracketleft"}, {']', "bracketright"}, {'=', "equal"},    {'/', "slash"}, {';', "semicolon"},
  };
  return names;
}
}  // namespace

std::optional<std::string> acceleratorFor(const KeyEquivalent& key) {
  if (key.key.size() != 1) return std::nullopt;
  char c = key.key[0];
  std::string modifiers = "<Control>";
  if (key.option) modifiers += "<Alt>";
  if (c >= 'A' && c <= 'Z') return modifiers + "<Shift>" + static_cast<char>(c - 'A' + 'a');
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return modifiers + c;
  auto found = punctuationNames().find(c);
  if (found == punctuationNames().end()) return std::nullopt;
  return modifiers + found->second;
}

std::vector<std::vector<const MenuItem*>> menuSections(const std::vector<MenuItem>& items) {
  std::vector<std::vector<const MenuItem*>> sections(1);
  for (const MenuItem& item : items) {
    if (item.separator) {
      if (!sections.back().empty()) sections.emplace_back();
      continue;
    }
    if (item.submenuRole == MenuRole::services) continue;
    sections.back().push_back(&item);
  }
  if (sections.back().empty()) sections.pop_back();
  return sections;
}

bool acceleratorShownOnly(MenuAction action) {
  switch (action) {
    case MenuAction::undo:
    case MenuAction::redo:
    case MenuAction::cut:
    case MenuAction::copy:
    case MenuAction::paste:
    case MenuAction::selectAll: return true;
    default: return false;
  }
}

}  // namespace qlm::gtk
