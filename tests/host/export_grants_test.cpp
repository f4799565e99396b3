/*
 * Tests one-time write permissions for paths, using a clock that the test moves by hand so that
 * expiry needs no waiting.
 */
#include <gtest/gtest.h>

#include "export_grants.h"

using namespace kestrin;

TEST(ExportGrants, EachChosenPathOnceAndOnlyForAWhile) {
  ExportGrants::Clock::time_point now{};
  ExportGrants grants([&now] { return now; });
  grants.grant("/home/u/a.csv");
  grants.grant("/home/u/b.png");
  grants.grant("relative.csv");  // never granted
  EXPECT_FALSE(grants.redeem("relative.csv"));
  EXPECT_TRUE(grants.redeem("/home/u/a.csv"));
  EXPECT_FALSE(grants.redeem("/home/u/a.csv"));

  // At exactly kLifetime the grant has already expired; one second less, as below, still works.
  now += ExportGrants::kLifetime;
  EXPECT_EQ(grants.redeem("/home/u/b.png").error(), "只能写入刚在保存对话框中选定的文件");

  grants.grant("/home/u/b.png");  // chosen twice: two writes
  grants.grant("/home/u/b.png");
  now += ExportGrants::kLifetime - std::chrono::seconds(1);
  EXPECT_TRUE(grants.redeem("/home/u/b.png"));
  EXPECT_TRUE(grants.redeem("/home/u/b.png"));
  EXPECT_FALSE(grants.redeem("/home/u/b.png"));
}
