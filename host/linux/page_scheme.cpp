/*
 * Answers WebKit's requests on the private scheme from the pages embedded in the program.
 * register_page_scheme() ties the scheme to a web context; from then on on_request() turns each
 * request into a PageResponse and hands its status, headers and body back to WebKit.
 */
#include "page_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "asset_table.h"
#include "identity.h"

namespace kestrin {
namespace {

void on_request(WebKitURISchemeRequest* request, gpointer) {
  // Only the one host name of the private origin is served.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The slash closes the host name; without it a longer host that merely begins with the same text
  // would match too.
  std::string prefix = std::string(kOrigin) + "/";
  // An empty path marks a foreign origin and gets the 404 below without a lookup.
  std::string path = g_str_has_prefix(uri, prefix.c_str()) ? webkit_uri_scheme_request_get_path(request) : "";
  PageResponse r = path.empty() ? PageResponse{404, "text/plain; charset=utf-8", "Not found", {}}
                                : serve_page(embedded_pages(), path);

  // g_bytes_new() copies the body, so WebKit can go on reading the stream after r is gone.
  g_autoptr(GBytes) bytes = g_bytes_new(r.body.data(), r.body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
  webkit_uri_scheme_response_set_status(response, r.status, r.status == 404 ? "Not Found" : nullptr);
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
  for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  // Without this entry WebKit turns down CORS requests to the scheme.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace kestrin
