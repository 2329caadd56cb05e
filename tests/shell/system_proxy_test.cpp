/*
 * Checks the steps that turn proxy settings from a URL, the environment or gsettings output into
 * the single form user:password@host:port. Parts that are not set are left out, and a missing host
 * gives an empty result.
 */
#include <gtest/gtest.h>

#include "platform/system_proxy.h"
#include "testkit/temp_folder.h"

using namespace platform;

TEST(SystemProxy, UrlBecomesServerAndPort) {
  struct Case {
    const char* url;
    const char* expected;
  } cases[] = {
      {"http://proxy.lan:3128/", "proxy.lan:3128"},
      {"http://bob:s/cr3t@proxy.lan:3128/", "bob:s/cr3t@proxy.lan:3128"},
      {"proxy.lan:8080", "proxy.lan:8080"},
      {"socks5://10.0.0.1:1080\n", "10.0.0.1:1080"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(proxy_from_url(c.url), c.expected) << c.url;
}

TEST(SystemProxy, LowerCaseEnvironmentWins) {
  testkit::ScopedEnv upper("HTTP_PROXY", "http://upper:1/");
  {
    testkit::ScopedEnv lower("http_proxy", "");
    // An empty lower-case variable counts as unset, so the upper-case one is used.
    EXPECT_EQ(environment_proxy(), "upper:1");
  }
  testkit::ScopedEnv lower("http_proxy", "http://lower:2");
  EXPECT_EQ(environment_proxy(), "lower:2");
}

TEST(SystemProxy, DesktopValues) {
  EXPECT_EQ(compose_proxy("", 8080, "u", "p"), "");
  // Port 0 means none, and no colon is written.
  EXPECT_EQ(compose_proxy("h", 0, "", ""), "h");
  EXPECT_EQ(compose_proxy("h", 3128, "u", "p"), "u:p@h:3128");
  EXPECT_EQ(gsettings_text("'manual'\n"), "manual");
  EXPECT_EQ(gsettings_text("'it\\'s'"), "it's");
  EXPECT_EQ(gsettings_text("8080\n"), "8080");
  // The type name that gsettings prints before some numbers is removed.
  EXPECT_EQ(gsettings_text("uint32 3128"), "3128");
  EXPECT_EQ(gsettings_text("true"), "true");
}
