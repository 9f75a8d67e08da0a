/*
 * Pins what Url reports about an address and which text it refuses. Components are checked as
 * written, then the cases where a host or port is absent, and last the addresses built by resolve
 * and fileUrl.
 */
#include "portal/core/url.hpp"

#include <gtest/gtest.h>

using qlm::Url;

TEST(Url, ReadsTheComponentsTheAppRelieson) {
  auto url = Url::parse("HTTPS://Portal.Example.org:8443/portal/notes%20x?tab=a#top");
  ASSERT_TRUE(url);
  // Case is kept in scheme and host, so code that compares them has to fold it first.
  EXPECT_EQ(url->scheme(), "HTTPS");
  EXPECT_EQ(url->host(), "Portal.Example.org");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->percentEncodedPath(), "/portal/notes%20x");
  EXPECT_EQ(url->query(), "tab=a");
  EXPECT_EQ(url->fragment(), "top");
  EXPECT_TRUE(url->hasExplicitPort());
}

TEST(Url, PortDigitsThatOverflowAreNoPortButStillWritten) {
  struct Row {
    const char* text;
    std::optional<int> port;
    bool written;
    const char* why;
  };
  // port() alone cannot tell "none written" from "too large to read"; hasExplicitPort() separates
  // the two. The limit is a 32-bit int: 2147483647 still fits.
  const Row rows[] = {
      {"https://a.org/", std::nullopt, false, "none written"},
      {"https://a.org:/", std::nullopt, false, "a colon alone"},
      {"https://a.org:443/", 443, true, "the default port written out"},
      {"https://a.org:2147483647/", 2147483647, true, "the largest that fits"},
      {"https://a.org:2147483648/", std::nullopt, true, "one past"},
  };
  for (const auto& row : rows) {
    auto url = Url::parse(row.text);
    ASSERT_TRUE(url) << row.why;
    EXPECT_EQ(url->port(), row.port) << row.why;
    EXPECT_EQ(url->hasExplicitPort(), row.written) << row.why;
  }
}

TEST(Url, AddressesWithoutAuthorityHaveNoHost) {
  struct Row {
    const char* text;
    const char* why;
  };
  for (auto row : {Row{"mailto:a@b.org", "mail"}, Row{"about:blank", "blank"}, Row{"blob:null/1234", "opaque blob"}}) {
    auto url = Url::parse(row.text);
    ASSERT_TRUE(url) << row.why;
    EXPECT_FALSE(url->host()) << row.why;
    EXPECT_FALSE(url->port()) << row.why;
  }
}

TEST(Url, RefusesTextThatIsNotAReference) {
  // A raw space in the host, an unclosed IPv6 bracket, and an escape whose digits are not
  // hexadecimal.
  for (const char* text : {"http://a b/", "https://[::1", "%zz"}) {
    EXPECT_FALSE(Url::parse(text)) << text;
  }
}

TEST(Url, ResolvesAPathAgainstTheSiteAndMakesItAbsolute) {
  auto site = Url::parse("https://portal.example.org");
  ASSERT_TRUE(site);
  EXPECT_EQ(Url::resolve("/portal", *site)->absoluteString(), "https://portal.example.org/portal");
  EXPECT_EQ(Url::resolve("/portal?tab=messages", *site)->absoluteString(),
            "https://portal.example.org/portal?tab=messages");
  // The site has no path, so the reference is merged as "/a/../b", and removing the dot segments
  // leaves "/b".
  EXPECT_EQ(Url::resolve("a/../b", *site)->absoluteString(), "https://portal.example.org/b");
  // A base without a scheme cannot make anything absolute, so the result is empty.
  EXPECT_FALSE(Url::resolve("/x", *Url::parse("relative/only")));
}

TEST(Url, FileUrlsGiveTheirStandardizedPath) {
  auto file = Url::fileUrl("/opt/Quellmoor.app/Contents/Resources/offline.html");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->isFileUrl());
  EXPECT_EQ(file->absoluteString(), "file:///opt/Quellmoor.app/Contents/Resources/offline.html");
  // "a" is kept, "." skipped, "b" kept and then removed by "..", and "c%20d" decoded to "c d".
  EXPECT_EQ(Url::parse("file:///a/./b/../c%20d")->standardizedPath(), "/a/c d");
  EXPECT_FALSE(Url::fileUrl("relative/path"));
  EXPECT_FALSE(Url::parse("https://x.org/a")->standardizedPath());
}
