/*
 * Carries a page's own download from WebKit's start signal to a finished file. on_download_started
 * refuses foreign downloads and attaches a Transfer to the others; on_decide_destination asks the
 * user for a path and points WebKit at a temporary file beside it; on_finished renames that file
 * into place or removes it, then reports to the page. The handlers share state only through the
 * Transfer, which lives exactly as long as the download object.
 */
#include "downloads.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "gtk_windows.h"
#include "identity.h"

namespace kestrin {
namespace {

// One download in progress, kept on the download object.
struct Transfer {
  GtkWindows* windows;
  std::string label;   // the window whose page started it
  std::string url;
  std::string target;  // the file the user chose
  std::string temp;    // where the bytes arrive first
  // Set before webkit_download_cancel, so that on_failed can tell the user's refusal from a real
  // error.
  bool cancelled = false;
  std::string error;
};

Transfer* transfer_of(WebKitDownload* d) { return static_cast<Transfer*>(g_object_get_data(G_OBJECT(d), "kestrin")); }

// The temporary file shares the target's directory, so the final rename stays within one file
// system. For /home/u/a.pdf and the random number 42 the result is /home/u/.a.pdf.part-42.
std::string temp_beside(const std::string& target) {
  g_autofree gchar* dir = g_path_get_dirname(target.c_str());
  g_autofree gchar* base = g_path_get_basename(target.c_str());
  std::string name = std::string(".") + base + ".part-" + std::to_string(g_random_int());
  g_autofree gchar* path = g_build_filename(dir, name.c_str(), nullptr);
  return path;
}

void report(Transfer& t, const char* outcome, const std::string& message = "") {
  t.windows->send(t.label, "kestrin:download", Json{{"url", t.url}, {"outcome", outcome}, {"message", message}});
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  Transfer* t = transfer_of(download);
  if (!t) return TRUE;
  g_autofree gchar* name = g_path_get_basename(suggested && *suggested ? suggested : "download");
  // The Transfer is freed with the download, so this reference also keeps the pointer used in the
  // dialog's answer valid.
  g_object_ref(download);  // until the user has answered
  t->windows->save_dialog(t->label, SaveRequest{name, {}}, [download](std::optional<std::string> path) {
    Transfer* t = transfer_of(download);
    if (!path) {
      t->cancelled = true;
      webkit_download_cancel(download);
    } else {
      t->target = *path;
      t->temp = temp_beside(*path);
      // A file that already has the temporary name makes the download fail instead of being
      // overwritten.
      webkit_download_set_allow_overwrite(download, FALSE);
      webkit_download_set_destination(download, t->temp.c_str());
    }
    g_object_unref(download);
  });
  // TRUE tells WebKit that the destination is being handled here, although it is set only when the
  // dialog answers.
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  if (!t->cancelled && t->error.empty()) t->error = error ? error->message : "下载失败";
}

// Runs after success, failure or cancellation alike.
void on_finished(WebKitDownload*, gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  if (t->cancelled) {
    if (!t->temp.empty()) g_unlink(t->temp.c_str());
    return report(*t, "cancelled");
  }
  // The rename replaces an existing target in one step, so a download that broke off earlier
  // leaves the old file untouched.
  if (t->error.empty() && g_rename(t->temp.c_str(), t->target.c_str()) != 0) t->error = std::strerror(errno);
  if (!t->error.empty()) {
    if (!t->temp.empty()) g_unlink(t->temp.c_str());
    return report(*t, "failed", "写入失败：" + t->error);
  }
  report(*t, "saved");
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* windows = static_cast<GtkWindows*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  std::string label = view ? windows->label_of(view) : "";
  if (label.empty() || !is_page_download(view, uri)) {
    webkit_download_cancel(download);  // not from one of the application's pages
    return;
  }
  auto* t = new Transfer{windows, label, uri ? uri : "", {}, {}, false, {}};
  // The download owns the Transfer from here on; the handlers below only borrow it.
  g_object_set_data_full(G_OBJECT(download), "kestrin", t, [](gpointer p) { delete static_cast<Transfer*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), t);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), t);
}

}  // namespace

bool is_page_download(WebKitWebView* view, const char* uri) {
  if (!uri || !view) return false;
  const char* page = webkit_web_view_get_uri(view);
  // The page shown in the view must be of the private origin too, since a data: address says
  // nothing about who made it.
  if (!is_own_origin(page)) return false;
  std::string blob_prefix = std::string("blob:") + kOrigin + "/";
  return g_str_has_prefix(uri, blob_prefix.c_str()) || g_str_has_prefix(uri, "data:");
}

// Only the address of `windows` is kept, so it must outlive the signal connection.
void handle_downloads(WebKitWebContext* context, GtkWindows& windows) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &windows);
}

}  // namespace kestrin
