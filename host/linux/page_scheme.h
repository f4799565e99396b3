#pragma once
#include <webkit2/webkit2.h>

namespace kestrin {

// Serves the embedded pages on the private scheme of `context`.
void register_page_scheme(WebKitWebContext* context);

}  // namespace kestrin
