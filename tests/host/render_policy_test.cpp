/*
 * Checks two start-up decisions for the web view: whether compositing stays on and whether the
 * DMA-BUF renderer is used. Each decision is a function of facts passed in, so the tables can
 * describe machines the test does not run on. A forced setting comes first, then the environment
 * or the hardware, and an accepted answer carries a non-empty reason.
 */
#include <gtest/gtest.h>

#include "render_policy.h"

using namespace kestrin;

TEST(RenderPolicy, DecidesByTheMachineUnlessForced) {
  constexpr auto kOff = Compositing::Off, kDefault = Compositing::WebKitDefault;
  struct Case {
    const char* forced;
    const char* mesa;
    bool gpu;
    // Empty means that no GL renderer could be obtained, which differs from a renderer with an
    // unwelcome name.
    std::optional<std::string> renderer;
    Compositing expected;
  };
  const Case cases[] = {
      {"", "", true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", kDefault},
      {"auto", "", true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", kDefault},
      {"", "", true, "llvmpipe (LLVM 15.0.6, 256 bits)", kOff},
      {"", "", true, "softpipe", kOff},
      {"", "", true, std::nullopt, kOff},                      // no GL at all
      {"", "", false, "never asked", kOff},                    // no GPU device
      {"", "LIBGL_ALWAYS_SOFTWARE=1", true, "AMD Radeon", kOff},
      {"on", "LIBGL_ALWAYS_SOFTWARE=1", false, std::nullopt, kDefault},
      {"off", "", true, "AMD Radeon", kOff},
  };
  for (const auto& c : cases) {
    bool asked = false;
    // The callback notes that it ran, which lets the test tell a decision made from the earlier
    // facts from one that needed the renderer name.
    RenderFacts facts{c.forced, c.mesa, c.gpu, [&] { asked = true; return c.renderer; }};
    auto d = decide_compositing(facts);
    ASSERT_TRUE(d) << c.forced << " " << c.renderer.value_or("no GL");
    EXPECT_EQ(d->compositing, c.expected) << d->reason;
    EXPECT_FALSE(d->reason.empty());
    // The renderer (a GL context, start-up time) is asked only when nothing else decides.
    bool decided_without = std::string(c.forced) == "on" || std::string(c.forced) == "off" || *c.mesa || !c.gpu;
    EXPECT_EQ(asked, !decided_without) << d->reason;
  }
  // The renderer callback is null here, so the unknown setting has to be refused before anything
  // tries to call it.
  EXPECT_FALSE(decide_compositing({"maybe", "", true, nullptr}));
}

TEST(RenderPolicy, DmabufRendererOffOnlyWhereItBlanksOrWhenForced) {
  struct Case {
    const char* forced;
    bool user_set;
    bool nvidia;
    Dmabuf expected;
  };
  // An empty setting and "auto" give the same result: with NVIDIA present and nothing set by the
  // user, both rows expect Off.
  const Case cases[] = {
      {"", false, false, Dmabuf::On},
      {"auto", false, true, Dmabuf::Off},
      {"", false, true, Dmabuf::Off},
      {"", true, true, Dmabuf::AsSet},   // the user's own WEBKIT_DISABLE_DMABUF_RENDERER wins
      {"on", true, true, Dmabuf::On},    // ...unless forced
      {"off", false, false, Dmabuf::Off},
  };
  for (const auto& c : cases) {
    auto d = decide_dmabuf({c.forced, c.user_set, c.nvidia});
    ASSERT_TRUE(d) << c.forced;
    EXPECT_EQ(d->renderer, c.expected) << c.forced << " " << c.nvidia << ": " << d->reason;
    EXPECT_FALSE(d->reason.empty());
  }
  auto bad = decide_dmabuf({"yes", false, false});
  ASSERT_FALSE(bad);
  // The error has to name the variable so that the user can tell which setting to correct.
  EXPECT_NE(bad.error().find("KESTRIN_DMABUF"), std::string::npos);
}
