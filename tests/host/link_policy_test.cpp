#include <gtest/gtest.h>

#include "link_policy.h"

using kestrin::is_openable_link;

TEST(LinkPolicy, OnlyWebTelephoneAndMailLinksWithExactCase) {
  // A leading space or dash is enough to refuse a link, and "https:/x" fails because both slashes
  // belong to the prefix.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a?b=1", true},
      {"http://127.0.0.1:8080/", true},
      {"mailto:someone@example.org", true},
      {"tel:+8610123456", true},
      {"https://x/a\"b&c;d$(touch /tmp/pwned)\nrm -rf ~", true},  // opened as one argument, nothing parsed
      {"HTTPS://x", false},
      {"Http://x", false},
      {"ftp://example.org/file", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<script>", false},
      {" https://x", false},
      {"--help", false},
      {"-https://x", false},
      {"", false},
      {"https:/x", false},
      {"kestrin://app/index.html", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(is_openable_link(url), ok) << url;
}
