#pragma once
// Making room for a saved file by moving the old one to the Trash.
#include "portal/core/url.hpp"

namespace qlm {

enum class FileKind {
  absent,  // nothing there (or reachability unknown): the name is free
  regularFile,
  other,       // a folder, a package, a link to one
  unreadable,  // its resource values cannot be read
};

class Trash {
 public:
  virtual ~Trash() = default;
  // Main thread, synchronous.
  virtual FileKind kindOf(const Url& fileUrl) = 0;
  virtual bool moveToTrash(const Url& fileUrl) = 0;
};

}  // namespace qlm
