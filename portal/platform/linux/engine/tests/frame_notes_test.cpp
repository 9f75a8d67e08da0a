// Pairing the engine's frameless requests with the extension's notes: a note
// speaks for a request only when it is live, of the same kind and message,
// unused, and not contradicted by another frame's note.
#include "portal/platform/linux/engine/frame_notes.hpp"

#include <gtest/gtest.h>

namespace qlm::linux_backend {
namespace {

const SecurityOrigin practice{"https", "portal.example", 0};
const SecurityOrigin elsewhere{"https", "elsewhere.example", 0};

FrameNote note(FrameNoteKind kind, bool main, std::optional<SecurityOrigin> origin,
               std::optional<std::string> text = std::string()) {
  return FrameNote{kind, main, std::move(origin), practice, std::move(text)};
}

TEST(FrameNotes, ARequestTakesTheLiveNoteOfItsKindAndMessageOnce) {
  struct Row {
    std::vector<std::pair<FrameNote, std::int64_t>> notes;  // note, when it came
    FrameNoteKind kind;
    std::optional<std::string> text;
    std::int64_t at;
    std::optional<NotedFrame> expected;
    const char* reason;
  };
  const NotedFrame fromPractice{true, practice, practice};
  const NotedFrame fromFrame{false, elsewhere, practice};
  const Row rows[] = {
      {{{note(FrameNoteKind::alert, true, practice, "hi"), 100}},
       FrameNoteKind::alert,
       "hi",
       105,
       fromPractice,
       "the note just before the dialog names its frame"},
      {{}, FrameNoteKind::alert, "hi", 105, std::nullopt, "no note: no known frame"},
      {{{note(FrameNoteKind::alert, true, practice, "hi"), 100}},
       FrameNoteKind::alert,
       "hi!",
       105,
       std::nullopt,
       "another message is another call"},
      {{{note(FrameNoteKind::alert, true, practice, "hi"), 100}},
       FrameNoteKind::confirm,
       "hi",
       105,
       std::nullopt,
       "another kind is another call"},
      {{{note(FrameNoteKind::alert, true, practice, std::nullopt), 100}},
       FrameNoteKind::alert,
       "hi",
       105,
       std::nullopt,
       "a message too long to cross matches nothing"},
      {{{note(FrameNoteKind::alert, true, practice, "hi"), 100}},
       FrameNoteKind::alert,
       "hi",
       100 + frameNoteLifetimeMs,
       fromPractice,
       "still live at exactly the lifetime"},
      {{{note(FrameNoteKind::alert, true, practice, "hi"), 100}},
       FrameNoteKind::alert,
       "hi",
       101 + frameNoteLifetimeMs,
       std::nullopt,
       "one millisecond later it has expired"},
      {{{note(FrameNoteKind::alert, true, practice, "hi"), 100}},
       FrameNoteKind::alert,
       "hi",
       99,
       std::nullopt,
       "a clock that went back expires the notes"},
      {{{note(FrameNoteKind::mediaCapture, false, elsewhere), 100}},
       FrameNoteKind::mediaCapture,
       std::nullopt,
       300,
       fromFrame,
       "camera requests carry no message"},
      {{{note(FrameNoteKind::fileChooser, true, practice), 100}},
       FrameNoteKind::fileChooser,
       std::nullopt,
       300,
       fromPractice,
       "the file chooser's note"},
      {{{note(FrameNoteKind::alert, true, practice, "hi"), 100},
        {note(FrameNoteKind::alert, false, elsewhere, "hi"), 101}},
       FrameNoteKind::alert,
       "hi",
       105,
       std::nullopt,
       "two frames with the same message: nobody is proven"},
      {{{note(FrameNoteKind::mediaCapture, true, practice), 100},
        {note(FrameNoteKind::mediaCapture, false, elsewhere), 101}},
       FrameNoteKind::mediaCapture,
       std::nullopt,
       105,
       std::nullopt,
       "a frame asking for the camera just after the practice cannot borrow its note"},
      {{{note(FrameNoteKind::alert, false, elsewhere, "other"), 100},
        {note(FrameNoteKind::alert, true, practice, "hi"), 101}},
       FrameNoteKind::alert,
       "hi",
       105,
       fromPractice,
       "a note of another message contradicts nothing"},
      {{{note(FrameNoteKind::alert, true, practice, "hi"), 100},
        {note(FrameNoteKind::alert, true, practice, "hi"), 101}},
       FrameNoteKind::alert,
       "hi",
       105,
       fromPractice,
       "the same frame twice agrees with itself"},
      {{{note(FrameNoteKind::alert, false, std::nullopt, "hi"), 100}},
       FrameNoteKind::alert,
       "hi",
       105,
       NotedFrame{false, std::nullopt, practice},
       "an opaque frame stays without an origin"},
  };
  for (const Row& row : rows) {
    FrameNotes notes;
    for (const auto& [entry, at] : row.notes) notes.add(entry, at);
    EXPECT_EQ(notes.take(row.kind, row.text, row.at), row.expected) << row.reason;
  }
}

TEST(FrameNotes, EachNoteAnswersOneRequest) {
  FrameNotes notes;
  notes.add(note(FrameNoteKind::confirm, true, practice, "sure?"), 10);
  EXPECT_TRUE(notes.take(FrameNoteKind::confirm, "sure?", 11));
  EXPECT_FALSE(notes.take(FrameNoteKind::confirm, "sure?", 12)) << "a second dialog needs a note of its own";
}

TEST(FrameNotes, AContradictedNoteIsUsedUpAndTheNextRequestSeesTheRest) {
  FrameNotes notes;
  notes.add(note(FrameNoteKind::mediaCapture, true, practice), 10);
  notes.add(note(FrameNoteKind::mediaCapture, false, elsewhere), 11);
  EXPECT_FALSE(notes.take(FrameNoteKind::mediaCapture, std::nullopt, 12));
  EXPECT_EQ(notes.take(FrameNoteKind::mediaCapture, std::nullopt, 13), (NotedFrame{false, elsewhere, practice}))
      << "the second request gets the other frame's note, never the practice's";
  EXPECT_FALSE(notes.take(FrameNoteKind::mediaCapture, std::nullopt, 14));
}

TEST(FrameNotes, AFileChooserRequestIsProvenOnlyWhileItsCallRuns) {
  struct Row {
    std::vector<FrameNote> notes;  // in order, all at time 100
    std::optional<NotedFrame> expected;
    const char* why;
  };
  const auto open = [](bool main, SecurityOrigin origin, const char* id) {
    return FrameNote{FrameNoteKind::fileChooser, main, origin, practice, std::string(id)};
  };
  const auto done = [](bool main, SecurityOrigin origin, const char* id) {
    return FrameNote{FrameNoteKind::fileChooserDone, main, origin, practice, std::string(id)};
  };
  const NotedFrame fromPractice{true, practice, practice};
  const Row rows[] = {
      {{open(true, practice, "1")}, fromPractice, "the request came while the practice's click ran"},
      {{open(true, practice, "1"), done(true, practice, "1")},
       std::nullopt,
       "a click that opened nothing proves nothing afterwards, whoever asks"},
      {{open(true, practice, "1"), done(true, practice, "2")}, fromPractice, "another call's end closes nothing"},
      {{open(true, practice, "1"), done(false, elsewhere, "1")},
       fromPractice,
       "another frame cannot end the practice's call"},
      {{open(true, practice, "1"), open(false, elsewhere, "1")},
       std::nullopt,
       "two frames' calls at once: nobody is proven"},
      {{open(true, practice, "1"), done(true, practice, "1"), open(false, elsewhere, "1")},
       NotedFrame{false, elsewhere, practice},
       "a frame's own call names that frame"},
  };
  for (const Row& row : rows) {
    FrameNotes notes;
    for (const auto& entry : row.notes) notes.add(entry, 100);
    EXPECT_EQ(notes.take(FrameNoteKind::fileChooser, std::nullopt, 101), row.expected) << row.why;
  }
}

TEST(FrameNotes, KeepsOnlyTheNewestNotes) {
  FrameNotes notes;
  notes.add(note(FrameNoteKind::alert, true, practice, "first"), 0);
  for (std::size_t i = 0; i < frameNotesMax; ++i) notes.add(note(FrameNoteKind::fileChooser, true, practice), 1);
  EXPECT_EQ(notes.size(), frameNotesMax);
  EXPECT_FALSE(notes.take(FrameNoteKind::alert, "first", 2)) << "the oldest note made room";
}

}  // namespace
}  // namespace qlm::linux_backend
