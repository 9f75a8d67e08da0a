// Pairing a new-window request with the note of the window.open call that
// asked for it: only a live note whose address is the requested one speaks
// for the request, and older notes go with it.
#include "portal/platform/linux/engine/opener_notes.hpp"

#include "portal/platform/linux/engine/frame_notes.hpp"

#include <gtest/gtest.h>

namespace qlm::linux_backend {
namespace {

const SecurityOrigin practice{"https", "portal.example", 0};
const SecurityOrigin elsewhere{"https", "elsewhere.example", 0};

OpenNote opened(bool main, std::optional<SecurityOrigin> origin, std::string url) {
  return OpenNote{main, std::move(origin), std::move(url)};
}

std::optional<Url> at(const char* text) { return Url::parse(text); }

TEST(OpenerNotes, ARequestTakesTheLiveNoteOfItsAddress) {
  struct Row {
    OpenNote note;
    std::int64_t notedAt;
    std::optional<Url> requested;
    std::optional<Url> current;
    std::int64_t askedAt;
    std::optional<SecurityOrigin> expected;  // the opener's origin; none: no note matched
    const char* why;
  };
  const auto page = at("https://portal.example/portal/home");
  const Row rows[] = {
      {opened(true, practice, "https://portal.example/portal/visit"), 100, at("https://portal.example/portal/visit"),
       page, 105, practice, "an absolute address is compared as it is"},
      {opened(false, elsewhere, "https://elsewhere.example/x"), 100, at("https://elsewhere.example/x"), page, 105,
       elsewhere, "an iframe's absolute address names the iframe"},
      {opened(true, practice, "https://portal.example/portal/visit"), 100, at("https://portal.example/portal/other"),
       page, 105, std::nullopt, "another address is another call"},
      {opened(true, practice, "visit?id=1"), 100, at("https://portal.example/portal/visit?id=1"), page, 105, practice,
       "the main frame's relative address resolves against its page"},
      {opened(true, practice, "/portal/visit"), 100, at("https://portal.example/portal/visit"), page, 105, practice,
       "an absolute path resolves too"},
      {opened(true, practice, "visit"), 100, at("https://portal.example/portal/visit"), std::nullopt, 105, std::nullopt,
       "without the page's address a relative one cannot be resolved"},
      {opened(false, elsewhere, "visit"), 100, at("https://portal.example/portal/visit"), page, 105, std::nullopt,
       "an iframe's relative address is of a document the view does not know"},
      {opened(true, practice, "visit"), 100, at("https://elsewhere.example/portal/visit"), page, 105, std::nullopt,
       "a relative address stays on the page's host"},
      {opened(true, practice, ""), 100, at("about:blank"), page, 105, practice, "an empty address opens about:blank"},
      {opened(true, practice, ""), 100, std::nullopt, page, 105, practice, "or a request with no address"},
      {opened(true, practice, ""), 100, at("https://portal.example/portal/visit"), page, 105, std::nullopt,
       "an empty address never opens a page"},
      {opened(true, practice, "about:blank"), 100, at("about:blank"), page, 105, practice,
       "about:blank written out is absolute"},
      {opened(true, practice, "https://portal.example/portal/visit"), 100, at("https://portal.example/portal/visit"),
       page, 100 + frameNoteLifetimeMs, practice, "still live at exactly the lifetime"},
      {opened(true, practice, "https://portal.example/portal/visit"), 100, at("https://portal.example/portal/visit"),
       page, 101 + frameNoteLifetimeMs, std::nullopt, "a stale note is of a call that opened nothing"},
      {opened(true, practice, "https://portal.example/portal/visit"), 100, at("https://portal.example/portal/visit"),
       page, 99, std::nullopt, "a clock that went back expires the notes"},
      {opened(false, std::nullopt, "https://elsewhere.example/x"), 100, at("https://elsewhere.example/x"), page, 105,
       std::nullopt, "an opaque opener matches but has no origin"},
  };
  for (const Row& row : rows) {
    OpenerNotes notes;
    notes.add(row.note, row.notedAt);
    auto found = notes.take(row.requested, row.current, row.askedAt);
    EXPECT_EQ(found ? found->origin : std::nullopt, row.expected) << row.why;
    if (found) {
      EXPECT_EQ(found->isMainFrame, row.note.isMainFrame) << row.why;
    }
  }
}

TEST(OpenerNotes, AMatchUsesUpItselfAndEveryOlderNote) {
  OpenerNotes notes;
  notes.add(opened(true, practice, "https://portal.example/a"), 10);
  notes.add(opened(false, elsewhere, "https://portal.example/b"), 11);
  notes.add(opened(true, practice, "https://portal.example/c"), 12);
  auto b = notes.take(at("https://portal.example/b"), std::nullopt, 13);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->origin, elsewhere);
  EXPECT_FALSE(notes.take(at("https://portal.example/a"), std::nullopt, 14))
      << "an older note is of a call that opened nothing; a later request cannot claim it";
  EXPECT_FALSE(notes.take(at("https://portal.example/b"), std::nullopt, 14)) << "each note answers one request";
  EXPECT_TRUE(notes.take(at("https://portal.example/c"), std::nullopt, 14)) << "a newer note stays";
}

TEST(OpenerNotes, KeepsOnlyTheNewestNotes) {
  OpenerNotes notes;
  notes.add(opened(true, practice, "https://portal.example/first"), 0);
  for (std::size_t i = 0; i < openerNotesMax; ++i) notes.add(opened(true, practice, "https://portal.example/n"), 1);
  EXPECT_EQ(notes.size(), openerNotesMax);
  EXPECT_FALSE(notes.take(at("https://portal.example/first"), std::nullopt, 2)) << "the oldest note made room";
}

}  // namespace
}  // namespace qlm::linux_backend
