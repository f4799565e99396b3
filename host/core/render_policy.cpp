/*
 * Decides from gathered facts whether web views composite with GL and what happens to the DMA-BUF
 * renderer. Both decisions run from the strongest fact to the weakest and return at the first that
 * settles the matter, so the order of the tests is the policy. Each result carries a reason text.
 */
#include "render_policy.h"

#include <algorithm>
#include <cctype>

namespace kestrin {

bool is_software_renderer(std::string_view renderer) {
  // The names below are lower case, so the copy is lowered to match a renderer reported as
  // "LLVMpipe" too.
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

Result<RenderDecision> decide_compositing(const RenderFacts& f) {
  if (f.forced == "on") return RenderDecision{Compositing::WebKitDefault, "forced on"};
  if (f.forced == "off") return RenderDecision{Compositing::Off, "forced off"};
  if (!f.forced.empty() && f.forced != "auto")
    return fail("GL 合成只能是 auto、on 或 off，而不是 " + f.forced);
  if (!f.mesa_software.empty()) return RenderDecision{Compositing::Off, "software GL forced by " + f.mesa_software};
  if (!f.gpu_device) return RenderDecision{Compositing::Off, "no GPU device, GL would be software"};
  // This is the costly question, so it comes after the cheap facts. An unset callback is treated
  // like a missing GL.
  auto renderer = f.renderer ? f.renderer() : std::nullopt;
  if (!renderer) return RenderDecision{Compositing::Off, "no GL"};
  if (is_software_renderer(*renderer)) return RenderDecision{Compositing::Off, "software renderer " + *renderer};
  return RenderDecision{Compositing::WebKitDefault, "hardware renderer " + *renderer};
}

Result<DmabufDecision> decide_dmabuf(const DmabufFacts& f) {
  if (f.forced == "on") return DmabufDecision{Dmabuf::On, "forced on by KESTRIN_DMABUF"};
  if (f.forced == "off") return DmabufDecision{Dmabuf::Off, "forced off by KESTRIN_DMABUF"};
  if (!f.forced.empty() && f.forced != "auto")
    return fail("KESTRIN_DMABUF 只能是 auto、on 或 off，而不是 " + f.forced);
  // Comes after the forced values, so KESTRIN_DMABUF wins even when the user also set the WebKit
  // variable.
  if (f.user_set) return DmabufDecision{Dmabuf::AsSet, "WEBKIT_DISABLE_DMABUF_RENDERER set by the user"};
  if (f.nvidia_proprietary) return DmabufDecision{Dmabuf::Off, "NVIDIA proprietary driver"};
  return DmabufDecision{Dmabuf::On, "no driver known to blank it"};
}

}  // namespace kestrin
