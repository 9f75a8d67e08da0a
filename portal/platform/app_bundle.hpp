#pragma once
// The running app's own information (Info.plist): name, identifier, short
// version, copyright line. Read on the main thread.
#include "portal/core/plist_value.hpp"

namespace qlm {

class AppBundle {
 public:
  virtual ~AppBundle() = default;
  // Empty when the information cannot be read.
  virtual const PlistDictionary& infoDictionary() const = 0;
};

}  // namespace qlm
