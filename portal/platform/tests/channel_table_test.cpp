// The channel table both backends keep: order, one handler per name, weak
// handlers, and a reply made only for a live replying handler.
#include "portal/platform/channel_table.hpp"

#include <gtest/gtest.h>

namespace qlm {
namespace {

// Has no reply to give; the recorded names show which messages reached it.
struct OneWay : ScriptMessageHandler {
  void didReceiveScriptMessage(const ScriptMessage& message) override { received.push_back(message.name); }
  std::vector<std::string> received;
};

// Answers inside the call with an empty dictionary, so the result can be read as soon as deliver
// returns.
struct Replying : ScriptMessageReplyHandler {
  void didReceiveScriptMessage(const ScriptMessage& message, ScriptReply reply) override {
    received.push_back(message.name);
    reply(PlistDictionary{});
  }
  std::vector<std::string> received;
};

// Only the name varies between the messages, so differences in delivery come from the name and
// from which handlers are alive.
ScriptMessage on(const std::string& name) { return ScriptMessage{name, ScriptBody::ofText("{}"), {}, true, {}}; }

TEST(ChannelTable, KeepsRegistrationOrderAndRefusesATakenName) {
  auto badge = std::make_shared<OneWay>();
  auto router = std::make_shared<Replying>();
  ChannelTable table;
  EXPECT_TRUE(table.addWithReply("qlmRouter", router));
  EXPECT_TRUE(table.add("qlmDockBadge", badge));
  // Both kinds of channel share one set of names, so a name taken by one kind is refused to the
  // other. A refused call must leave the table as it was: the checks below still find two
  // channels, with their first kinds and order.
  EXPECT_FALSE(table.add("qlmRouter", badge)) << "a replying channel cannot become one-way";
  EXPECT_FALSE(table.addWithReply("qlmDockBadge", router)) << "nor a one-way channel replying";
  const auto channels = table.channels();
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].name, "qlmRouter");
  EXPECT_TRUE(channels[0].replies);
  EXPECT_EQ(channels[1].name, "qlmDockBadge");
  EXPECT_FALSE(channels[1].replies);
  EXPECT_EQ(table.names(), (std::vector<std::string>{"qlmRouter", "qlmDockBadge"}));

  EXPECT_TRUE(table.deliver(on("qlmRouter"), [] { return makeScriptReply([](ScriptReplyValue) {}); }));
  EXPECT_TRUE(table.deliver(on("qlmDockBadge"), [] { return makeScriptReply([](ScriptReplyValue) {}); }));
  EXPECT_EQ(router->received, std::vector<std::string>{"qlmRouter"}) << "the first handler of a name stays";
  EXPECT_EQ(badge->received, std::vector<std::string>{"qlmDockBadge"});
}

TEST(ChannelTable, DeliversOnlyToALiveHandlerOfTheName) {
  // One delivery with its expected outcome. `repliesMade` counts calls of the reply factory, not
  // answers received, so a reply made for nobody would show up too.
  struct Row {
    const char* name;
    bool routerAlive;
    bool badgeAlive;
    bool delivered;
    int repliesMade;
    const char* why;
  };
  const Row rows[] = {
      {"qlmRouter", true, true, true, 1, "a replying channel's handler gets one reply"},
      {"qlmDockBadge", true, true, true, 0, "a one-way channel makes no reply"},
      {"qlmRouter", false, true, false, 0, "a gone handler receives nothing and no reply is made"},
      {"qlmDockBadge", true, false, false, 0, "a gone one-way handler receives nothing"},
      {"qlmNotThere", true, true, false, 0, "an unknown name reaches nobody"},
      {"qlmrouter", true, true, false, 0, "names are exact"},
  };
  for (const Row& row : rows) {
    auto badge = std::make_shared<OneWay>();
    auto router = std::make_shared<Replying>();
    // Handlers and table are made anew for each row, so a handler dropped in one row is alive
    // again in the next.
    ChannelTable table;
    table.addWithReply("qlmRouter", router);
    table.add("qlmDockBadge", badge);
    // This is the only owning pointer if the table holds its handlers weakly, so the reset
    // destroys the handler. A table that kept it alive would still deliver and fail the third row.
    if (!row.routerAlive) router.reset();
    if (!row.badgeAlive) badge.reset();
    int made = 0;
    std::optional<ScriptReplyValue> answered;
    // The table gets a way to make a reply, not a finished one, and should use it only once it has
    // found a live replying handler. For "qlmRouter" with both alive, `made` goes to 1 and the
    // handler's dictionary lands in `answered`; with the router gone, `made` stays 0 and deliver
    // returns false.
    const bool delivered = table.deliver(on(row.name), [&] {
      ++made;
      return makeScriptReply([&](ScriptReplyValue value) { answered = std::move(value); });
    });
    EXPECT_EQ(delivered, row.delivered) << row.why;
    EXPECT_EQ(made, row.repliesMade) << row.why;
    if (made > 0) {
      // The kind of value matters: a reply dropped unanswered gives a ScriptError, so a dictionary
      // proves that the handler itself answered.
      EXPECT_TRUE(answered && std::holds_alternative<PlistDictionary>(*answered)) << row.why;
    }
  }
}

}  // namespace
}  // namespace qlm
