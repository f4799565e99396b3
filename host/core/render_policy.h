#pragma once
// Whether the web views composite with GL. Under a software GL renderer compositing costs tens of
// MB per window and paints slower than WebKit's non-composited path; with a real GPU WebKit's
// default is the better choice. The user can force either.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace kestrin {

enum class Compositing { WebKitDefault, Off };

struct RenderDecision {
  Compositing compositing;
  std::string reason;  // for the log
};

struct RenderFacts {
  std::string forced;          // "on", "off", or "" / "auto" to decide by the machine
  std::string mesa_software;   // a Mesa variable that forces software GL ("LIBGL_ALWAYS_SOFTWARE=1"), or ""
  bool gpu_device = true;      // the machine has a GPU device a GL driver could use
  // The GL renderer's name, or nothing when no GL is available; only asked when the facts above
  // do not decide, because creating a GL context costs start-up time.
  std::function<std::optional<std::string>()> renderer;
};

// Fails for a forced value other than "on", "off", "auto" or "".
Result<RenderDecision> decide_compositing(const RenderFacts& facts);

bool is_software_renderer(std::string_view renderer);

// Whether WebKit's DMA-BUF renderer stays on. On some proprietary GPU drivers (NVIDIA's) it
// leaves the web views blank, so it is turned off there before WebKit starts; KESTRIN_DMABUF
// forces either way, and a WEBKIT_DISABLE_DMABUF_RENDERER the user set is left alone.
enum class Dmabuf { On, Off, AsSet };

struct DmabufFacts {
  std::string forced;          // KESTRIN_DMABUF: "on", "off", or "" / "auto"
  bool user_set = false;       // WEBKIT_DISABLE_DMABUF_RENDERER is already in the environment
  bool nvidia_proprietary = false;
};

struct DmabufDecision {
  Dmabuf renderer;
  std::string reason;  // for the log
};

// Fails for a forced value other than "on", "off", "auto" or "".
Result<DmabufDecision> decide_dmabuf(const DmabufFacts& facts);

}  // namespace kestrin
