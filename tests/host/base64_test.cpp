#include <gtest/gtest.h>

#include "base64.h"

using namespace kestrin;

TEST(Base64, DecodesValidTexts) {
  const std::pair<const char*, std::string> cases[] = {
      {"", ""},         {"Zg==", "f"},        {"Zm8=", "fo"},      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"}, {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& [text, bytes] : cases) {
    auto r = base64_decode(text);
    ASSERT_TRUE(r) << text;
    auto& v = r.value();
    EXPECT_EQ(std::string(v.begin(), v.end()), bytes) << text;
    EXPECT_EQ(base64_encode(v), text);
  }
}

TEST(Base64, RejectsEverythingElse) {
  const char* bad[] = {
      "Zg",        // no padding
      "Zg=",       // short padding
      "Zm9v\n",    // whitespace
      "Zm 9v",     // space inside
      "Zm9v====",  // padding group
      "Z===",      // three padding characters
      "Zg==Zm9v",  // padding in the middle
      "Zm9-",      // URL-safe alphabet
      "Zm9_",      //
      "Zh==",      // non-zero bits cut off by padding
      "Zm9=",      //
      "=Zm9",      //
      "data:image/png;base64,Zm9v",
  };
  for (const char* text : bad) {
    auto r = base64_decode(text);
    ASSERT_FALSE(r) << text;
    EXPECT_FALSE(r.error().empty());
  }
}
