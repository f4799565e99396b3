/*
 * Gathers what the rendering decisions need to know about the machine's graphics, and carries out
 * the one about DMA-BUF. The cheap facts come from environment variables and device files; the
 * renderer's name needs a short-lived EGL context and is therefore handed over as a function to
 * call on demand. dmabuf_facts must run before apply_dmabuf, because the second changes the
 * variable that the first reads.
 */
#include "gl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glib.h>

namespace kestrin {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

// Mesa's variables that force a software rasteriser.
std::string mesa_software_override() {
  // Unset, empty, "0" and "false" in any letter case count as no override; "1" gives the text
  // "LIBGL_ALWAYS_SOFTWARE=1".
  const char* always = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (always && *always && g_strcmp0(always, "0") != 0 && g_ascii_strcasecmp(always, "false") != 0)
    return std::string("LIBGL_ALWAYS_SOFTWARE=") + always;
  const char* driver = g_getenv("GALLIUM_DRIVER");
  if (driver && (g_str_equal(driver, "llvmpipe") || g_str_equal(driver, "softpipe") || g_str_equal(driver, "swrast")))
    return std::string("GALLIUM_DRIVER=") + driver;
  return "";
}

// Looks for entries such as renderD128 or card0; the NVIDIA control device is the fallback when
// /dev/dri is absent or has neither.
bool has_gpu_device() {
  g_autoptr(GDir) dri = g_dir_open("/dev/dri", 0, nullptr);
  if (dri)
    while (const char* name = g_dir_read_name(dri))
      if (g_str_has_prefix(name, "renderD") || g_str_has_prefix(name, "card")) return true;
  return g_file_test("/dev/nvidiactl", G_FILE_TEST_EXISTS);
}

}  // namespace

std::optional<std::string> probe_gl_renderer() {
  // Both entry points are looked up at run time, so a machine that lacks one gets an empty result
  // here.
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
  if (!get_display || !get_string) return std::nullopt;
  EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return std::nullopt;
  std::optional<std::string> renderer;
  if (eglBindAPI(EGL_OPENGL_API)) {
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        // The string belongs to GL, so it is copied while the context is still current.
        if (const unsigned char* name = get_string(kGlRenderer)) renderer = reinterpret_cast<const char*>(name);
        // The context is released first, because EGL puts off destroying one that is still
        // current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  eglTerminate(display);
  return renderer;
}

RenderFacts render_facts(const std::string& forced) {
  RenderFacts f;
  f.forced = forced;
  if (f.forced.empty())
    if (const char* env = g_getenv("KESTRIN_GL_COMPOSITING")) f.forced = env;
  f.mesa_software = mesa_software_override();
  f.gpu_device = has_gpu_device();
  // Stores the function without calling it; the EGL work is done only if the facts above leave the
  // question open.
  f.renderer = probe_gl_renderer;
  return f;
}

DmabufFacts dmabuf_facts() {
  DmabufFacts f;
  if (const char* env = g_getenv("KESTRIN_DMABUF")) f.forced = env;
  // Presence alone counts, so even an empty value is taken as the user's choice.
  f.user_set = g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr;
  // Only NVIDIA's own kernel module publishes this file; nouveau does not.
  f.nvidia_proprietary = g_file_test("/proc/driver/nvidia/version", G_FILE_TEST_EXISTS);
  return f;
}

// A decision that is neither Off nor On leaves the environment as it was found.
void apply_dmabuf(const DmabufDecision& decision) {
  if (decision.renderer == Dmabuf::Off) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
  if (decision.renderer == Dmabuf::On) g_unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
}

}  // namespace kestrin
