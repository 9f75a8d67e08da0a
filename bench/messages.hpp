#pragma once
// The largest valid message of each page-message kind, with its strict parser.
#include "portal/core/page_message.hpp"

#include <functional>
#include <string>
#include <vector>

namespace qlm::bench {

struct MessageKind {
  std::string name;
  std::string largestValid;
  std::function<bool(const ScriptBody&)> parses;
};

const std::vector<MessageKind>& messageKinds();

}  // namespace qlm::bench
