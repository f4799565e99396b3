#pragma once
// Downloads a page of the private origin starts (a link with a download name to a blob: or data:
// address): the save dialog proposes the page's file name in the download folder, the bytes go to
// a temporary file beside the chosen one that then replaces it, and the page learns the outcome
// through the host event "kestrin:download" {url, outcome: "saved" | "cancelled" | "failed", message}.
// Every other download is refused.
#include <webkit2/webkit2.h>

namespace kestrin {

class GtkWindows;

// Whether a navigation of `view` to `uri` is one of the pages' own downloads.
bool is_page_download(WebKitWebView* view, const char* uri);

void handle_downloads(WebKitWebContext* context, GtkWindows& windows);

}  // namespace kestrin
