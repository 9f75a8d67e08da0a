/*
 * Checks the cleaned file name against tables of inputs and exact results, then against limits
 * that hold whatever the name becomes, and finally the small download decisions. The 120-character
 * limit is measured with a separate ICU count, so a mistake in the code's own boundary list would
 * show. Long inputs are built by repetition, which keeps their sizes easy to add up.
 */
#include "portal/navigation/download_policy.hpp"

#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

using namespace qlm;

namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// An independent count of user-perceived characters.
std::size_t characters(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  it->setText(u);
  // Each next() passes the end of one character, so the number of calls before DONE is the count;
  // empty text gives 0.
  std::size_t count = 0;
  while (it->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

}  // namespace

TEST(SavedFileName, CleansTheSuggestedName) {
  struct Row {
    const char* why;
    std::string suggested;
    std::string expected;
  };
  // Several rows pin the order of the steps. In "\t.env" the tab must go before the dot is seen as
  // leading, while in "/.env" the slash has already become a dash, so the dot is no longer first
  // and stays. In ". .x" each removed dot is followed by a fresh trim, which brings the next dot
  // to the front.
  const Row rows[] = {
      {"separators", "a/b:c.pdf", "a-b-c.pdf"},
      {"backslash", "a\\b.txt", "a-b.txt"},
      {"each separator is one dash", "a//b", "a--b"},
      {"leading spaces and dots", "  ..env ", "env"},
      {"dots alone", "...", "Download"},
      {"tab alone", "\t", "Download"},
      {"empty", "", "Download"},
      {"control character inside", "a\nb.pdf", "a-b.pdf"},
      {"tab inside", "a\tb", "a-b"},
      {"line break at the end goes", "report.pdf\r\n", "report.pdf"},
      {"tab before a leading dot", "\t.env", "env"},
      {"separator alone", "/", "-"},
      {"format character inside", "invoice\u202Efdp.exe", "invoice-fdp.exe"},
      {"zero-width space", "a\u200Bb", "a-b"},
      {"separator at the start is no dot", "/.env", "-.env"},
      {"dot, space, dot", ". .x", "x"},
      {"dot with a combining mark is still a leading dot", ".\u0301x", "\u0301x"},
      {"non-breaking spaces trimmed", "\u00A0report.pdf\u3000", "report.pdf"},
      {"line separator trimmed", "\u2028notes.txt", "notes.txt"},
      {"inner spaces kept", "my report.pdf", "my report.pdf"},
      {"unicode kept", "Befund Müller 東京.pdf", "Befund Müller 東京.pdf"},
      {"invalid UTF-8 is replaced", "a\xFF.pdf", "a\uFFFD.pdf"},
  };
  for (const auto& row : rows) EXPECT_EQ(savedFileName(row.suggested), row.expected) << row.why;
}

TEST(SavedFileName, LongNamesKeepAShortExtension) {
  struct Row {
    const char* why;
    std::string suggested;
    std::string expected;
  };
  // With three spaces, eight letters and ".pdf" this makes 130 characters. The extension takes 4,
  // so the first 116 are kept, 115 letters and one space, and trimming the space leaves 119 in the
  // result.
  const std::string x115 = repeat("x", 115);
  // A tail counts as an extension up to 10 characters with its dot. 125 + 10 keeps 110 of the
  // stem; 125 + 11 has no extension and is cut to 120 plain characters.
  const Row rows[] = {
      {"exactly 120 characters", repeat("a", 116) + ".pdf", repeat("a", 116) + ".pdf"},
      {"121 characters", repeat("a", 117) + ".pdf", repeat("a", 116) + ".pdf"},
      {"130 with a dot and pdf", repeat("b", 126) + ".pdf", repeat("b", 116) + ".pdf"},
      {"trailing spaces before the extension trimmed", x115 + "   " + repeat("c", 8) + ".pdf", x115 + ".pdf"},
      {"15-character tail is no extension", repeat("d", 115) + "." + repeat("e", 14),
       repeat("d", 115) + "." + repeat("e", 4)},
      {"10-character extension kept", repeat("f", 125) + "." + repeat("g", 9), repeat("f", 110) + "." + repeat("g", 9)},
      {"11-character tail dropped", repeat("f", 125) + "." + repeat("g", 10), repeat("f", 120)},
      {"no dot at all", repeat("h", 130), repeat("h", 120)},
  };
  for (const auto& row : rows) EXPECT_EQ(savedFileName(row.suggested), row.expected) << row.why;
}

TEST(SavedFileName, CountsUserPerceivedCharactersNotCodePoints) {
  // Each flag is two code points, each accented letter two: still one character each.
  const std::string flags = repeat("\U0001F1E9\U0001F1EA", 30);
  // A flag takes 8 bytes in UTF-8, so this is also 30 * 8 + 4 = 244 bytes, exactly the byte limit.
  EXPECT_EQ(savedFileName(flags + ".png"), flags + ".png") << "34 characters, 64 code points";
  const std::string accented = repeat("a", 100) + repeat("e\u0301", 20);
  EXPECT_EQ(savedFileName(accented), accented) << "120 characters of 140 code points stay";
  EXPECT_EQ(savedFileName(accented + "e\u0301"), accented) << "the 121st character goes whole";
}

TEST(SavedFileName, StaysWithinTheFileSystemsByteLimit) {
  struct Row {
    const char* why;
    std::string suggested;
  };
  // The last row has an extension of 6 characters but 306 bytes, over half the limit. It is given
  // up as an extension, and the cut falls inside it: 114 letters, the dot and two heavy characters
  // make 237 bytes, and a third would make 298.
  const Row rows[] = {
      {"120 three-byte characters", repeat("東", 116) + ".pdf"},
      {"130 three-byte characters", repeat("東", 140) + ".pdf"},
      {"emoji", repeat("\U0001F600", 90) + ".txt"},
      {"family emoji sequences", repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 40)},
      {"one character of many combining marks", "a" + repeat("\u0301", 400) + ".pdf"},
      {"an extension of heavy characters", repeat("a", 200) + "." + repeat("e" + repeat("\u0301", 30), 5)},
  };
  for (const auto& row : rows) {
    const std::string name = savedFileName(row.suggested);
    EXPECT_LE(name.size(), savedFileNameMaxBytes) << row.why;
    EXPECT_LE(characters(name), savedFileNameMaxCharacters) << row.why;
    EXPECT_FALSE(name.empty()) << row.why;
    EXPECT_NE(name.front(), '.') << row.why;
    EXPECT_EQ(savedFileName(name), name) << row.why << ": cleaning twice changes nothing";
  }
  // 348 + 4 bytes are too many; 244 less 4 for the extension leaves 240, or 80 characters of 3
  // bytes.
  const std::string kept = savedFileName(repeat("東", 116) + ".pdf");
  EXPECT_EQ(kept, repeat("東", 80) + ".pdf") << "whole characters up to the limit, then the extension";
  EXPECT_EQ(savedFileName(repeat("東", 81) + ".pdf"), repeat("東", 80) + ".pdf")
      << "247 bytes: room for the engine's intermediate name is made";
  EXPECT_EQ(savedFileName(repeat("東", 80) + ".pdf"), repeat("東", 80) + ".pdf") << "244 bytes fit as they are";
  // The first character alone is 1 + 400 * 2 = 801 bytes, so no stem fits and the fallback takes
  // its place.
  EXPECT_EQ(savedFileName("a" + repeat("\u0301", 400) + ".pdf"), "Download.pdf")
      << "nothing of the name fits, the extension stays";
  EXPECT_EQ(savedFileName(repeat("\u00E9", 125) + "x.pdf"), repeat("\u00E9", 116) + ".pdf")
      << "120 characters of 236 bytes fit";
  EXPECT_EQ(savedFileName(repeat("a", 251) + ".pdf"), repeat("a", 116) + ".pdf") << "characters count first";
}

TEST(DownloadPolicy, FailuresAndReplacedFiles) {
  EXPECT_TRUE(downloadWasCancelled("NSURLErrorDomain", -999));
  EXPECT_FALSE(downloadWasCancelled("NSURLErrorDomain", -1001));
  EXPECT_FALSE(downloadWasCancelled("WebKitErrorDomain", -999));
  EXPECT_EQ(downloadEndedLogLine("NSURLErrorDomain", -1005),
            "[qlm] download ended without a file (NSURLErrorDomain -1005)");

  // Each later line sets a single flag, which shows that any one of them is enough to hold the
  // alert back.
  EXPECT_TRUE(downloadFailureShowsAlert(false, false, false, false)) << "a broken download";
  EXPECT_FALSE(downloadFailureShowsAlert(true, false, false, false)) << "declined by the app";
  EXPECT_FALSE(downloadFailureShowsAlert(false, true, false, false)) << "cancelled";
  EXPECT_FALSE(downloadFailureShowsAlert(false, false, true, false)) << "locked";
  EXPECT_FALSE(downloadFailureShowsAlert(false, false, false, true)) << "window busy with a sheet";

  EXPECT_EQ(replaceAction(ExistingItem::nothing), ReplaceAction::useDestination);
  EXPECT_EQ(replaceAction(ExistingItem::regularFile), ReplaceAction::trashFirst);
  EXPECT_EQ(replaceAction(ExistingItem::other), ReplaceAction::refuse) << "a folder is never replaced";
  EXPECT_EQ(replaceAction(ExistingItem::unreadable), ReplaceAction::refuse);
}
