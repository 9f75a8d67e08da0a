#pragma once
// Moving one item into a freedesktop home trash without overwriting
// anything: the item goes to files/NAME and its record to
// info/NAME.trashinfo. Shared by the program (as the user) and by the
// administrator helper (as root, giving the moved item to the user). Every
// step works on folder descriptors opened without following symlinks.
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace qlm {

// An open folder; -1 when any component of the absolute path is missing,
// not a folder, or a symlink.
class Folder {
 public:
  explicit Folder(const std::string& absolutePath);
  // The folder `name` directly inside the open folder `parentFd`.
  Folder(int parentFd, const std::string& name);
  // The folder at `absolutePath` with symlinks followed, as the file
  // manager reaches the user's own folders; never for the helper's paths.
  static Folder following(const std::string& absolutePath);
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&&) = delete;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();
  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }

 private:
  Folder() = default;
  int fd_ = -1;
};

// partlyMoved: the whole item was copied into the Trash (across file
// systems) but part of the original could not be removed; the copy stays so
// that nothing is lost. replaced: what went into the Trash was not the item
// that was checked (it was swapped in meanwhile), so it was given to no one.
enum class TrashMove { moved, permissionDenied, nameTaken, failed, partlyMoved, replaced };

struct Owner {
  uid_t uid;
  gid_t gid;
};

// What an administrator's move may give to the user: the items that were
// inside the bundle when it was checked, owned by the user, or owned by root
// with only root-owned folders, writable by no one else, above them up to
// the bundle (so that no one but root could have put them there). Another
// account's files are never among them.
struct GivableItems {
  std::set<std::pair<dev_t, ino_t>> items;
  bool contains(const struct stat& item) const;
};

// Records the givable items inside the open bundle folder (itself
// included), never following links.
GivableItems givableItems(int bundleFd, uid_t user);

struct TrashMoveRequest {
  const Folder* sourceParent;
  std::string sourceName;
  std::string originalPath;  // for the record
  const Folder* files;
  const Folder* info;
  std::string name;  // under files/
  std::string deletionDate;
  std::optional<Owner> giveTo;  // the administrator helper gives the item to the user
  // With giveTo: a descriptor of the item as it was checked. Only that very
  // item (or its copy) is given away; without it nothing is moved.
  int sourceItem = -1;
  // With giveTo: only these are given; without them nothing is given.
  const GivableItems* givable = nullptr;
};

TrashMove moveIntoTrash(const TrashMoveRequest& request);

// Local time as the Trash record writes it.
std::string trashDeletionDate(std::time_t at);

// Creates TRASH/files and TRASH/info (mode 0700) as needed; true when both
// are folders (symlinks to folders count, as they do for the file manager).
bool ensureTrashFolders(const std::string& trash);

}  // namespace qlm
