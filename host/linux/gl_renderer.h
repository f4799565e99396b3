#pragma once
// What this machine's GL would be: facts gathered without a GL context, and the renderer's name
// from a throw-away surfaceless EGL context when those do not decide.
#include <optional>
#include <string>

#include "render_policy.h"

namespace kestrin {

// `forced` is the option's value, else KESTRIN_GL_COMPOSITING.
RenderFacts render_facts(const std::string& forced);

std::optional<std::string> probe_gl_renderer();

DmabufFacts dmabuf_facts();
// Sets or clears WEBKIT_DISABLE_DMABUF_RENDERER; must run before WebKit starts.
void apply_dmabuf(const DmabufDecision& decision);

}  // namespace kestrin
