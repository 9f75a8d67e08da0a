// Which startup ids and activation tokens the program lets through to GTK.
#include "portal/platform/linux/gtk/portal_gtk_application.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qlm::gtk {
namespace {

TEST(ActivationId, OnlyShortPrintableAsciiWithoutSpacesIsUsable) {
  struct Row {
    std::string id;
    bool usable;
    const char* why;
  };
  const Row rows[] = {
      {"gnome-shell/Quellmoor/2417-0-host_TIME123456", true, "a startup id as GNOME Shell makes it"},
      {"9c2f1e4a-1b7d-4f0e-8a3c-0d5e6f7a8b9c", true, "an activation token"},
      {std::string(256, 'a'), true, "the longest usable"},
      {std::string(257, 'a'), false, "one byte too long"},
      {std::string(20 * 1024 * 1024, 'a'), false, "20 MB"},
      {"", false, "empty"},
      {"two words", false, "a space"},
      {"line\nbreak", false, "a control character"},
      {std::string("nul\0after", 9), false, "a NUL inside"},
      {"caf\xC3\xA9", false, "not ASCII"},
  };
  for (const Row& row : rows) EXPECT_EQ(activationIdUsable(row.id), row.usable) << row.why;
}

TEST(ActivationId, UnusableIdsAndOtherTypesLeaveThePlatformDataTheRestStays) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "desktop-startup-id", g_variant_new_string("two words"));
  g_variant_builder_add(&builder, "{sv}", "activation-token", g_variant_new_int32(7));
  g_variant_builder_add(&builder, "{sv}", "cwd", g_variant_new_bytestring("/tmp"));
  GVariant* data = g_variant_ref_sink(g_variant_builder_end(&builder));
  GVariant* usable = usablePlatformData(data, false);
  EXPECT_FALSE(g_variant_lookup_value(usable, "desktop-startup-id", nullptr));
  EXPECT_FALSE(g_variant_lookup_value(usable, "activation-token", nullptr));
  GVariant* cwd = g_variant_lookup_value(usable, "cwd", G_VARIANT_TYPE_BYTESTRING);
  ASSERT_NE(cwd, nullptr);
  EXPECT_STREQ(g_variant_get_bytestring(cwd), "/tmp");
  g_variant_unref(cwd);
  g_variant_unref(usable);
  g_variant_unref(data);

  GVariant* kept = g_variant_ref_sink(g_variant_new_parsed("{'desktop-startup-id': <'launcher_TIME1'>}"));
  usable = usablePlatformData(kept, false);
  EXPECT_TRUE(g_variant_equal(usable, kept));
  g_variant_unref(usable);
  g_variant_unref(kept);
}

}  // namespace
}  // namespace qlm::gtk
