#pragma once
// The pure side of saving downloads: the cleaned file name offered in the
// Save panel, the texts, and the small decisions around the panel's answer.
#include <cstddef>
#include <string>
#include <string_view>

namespace qlm {

inline constexpr std::size_t savedFileNameMaxCharacters = 120;  // user-perceived characters
inline constexpr std::size_t savedFileNameMaxExtension = 10;    // characters, the dot included
// File systems limit a name to 255 bytes, and the web engine writes a
// download first under the name with ".wkdownload" (11 bytes) added; a name
// of 120 characters can be far longer than either.
inline constexpr std::size_t savedFileNameMaxBytes = 255 - 11;
inline constexpr std::string_view savedFileNameFallback = "Download";

inline constexpr std::string_view downloadFailedTitle = "The file couldn't be saved.";
inline constexpr std::string_view downloadFailedExplanation =
    "Try Download again. If it happens again, choose another folder in the Save dialog.";
inline constexpr std::string_view downloadFailedButton = "OK";
inline constexpr std::string_view downloadSavedLogLine = "[qlm] download saved";

// The engine's suggested name made safe to offer: no path separators, control
// or format characters, no leading dots, never empty, and of bounded length.
std::string savedFileName(std::string_view suggested);

// The download was cancelled (by the app or the user), not broken.
bool downloadWasCancelled(std::string_view domain, long code);
// "[qlm] download ended without a file (" + domain + " " + code + ")"; the writer adds the line feed.
std::string downloadEndedLogLine(std::string_view domain, long code);
// A download that ends without a file tells the user only when the app did not
// decline it, nobody cancelled it, and the window is free for an alert.
bool downloadFailureShowsAlert(bool wasDeclined, bool cancelled, bool locked, bool windowShowsSheet);

// What sits at the destination the user chose in the Save panel.
enum class ExistingItem { nothing, regularFile, other, unreadable };
enum class ReplaceAction { useDestination, trashFirst, refuse };
// Nothing there: use it. A regular file: move it to the Trash first. A folder,
// a package or anything unreadable is never replaced.
ReplaceAction replaceAction(ExistingItem existing);

}  // namespace qlm
