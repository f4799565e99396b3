#include "asset_table.h"

#include <brotli/decode.h>

#include "content_security_policy.h"

namespace kestrin {

// Kept in a data file that the browser tests' page server reads too. The account service is
// reached over https, or over plain http on this machine only (a local or self-hosted service);
// its pictures (brand logo, avatars, check-in photos) come from the same origins as its replies,
// so images and requests share one list of sources.
const char* const kContentSecurityPolicy = KESTRIN_CONTENT_SECURITY_POLICY;

std::optional<std::string> AssetTable::read(std::string_view key) const {
  for (const auto& f : files_) {
    if (key != f.key) continue;
    std::string out(f.original_size, '\0');
    size_t decoded = out.size();
    auto result = BrotliDecoderDecompress(f.size, f.data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != f.original_size) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> out;
  for (const auto& f : files_) out.emplace_back(f.key);
  return out;
}

std::string content_type_for(std::string_view path) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".jpg", "image/jpeg"},                {".jpeg", "image/jpeg"},
      {".png", "image/png"},                 {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},              {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [ext, type] : types)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

PageResponse serve_page(const AssetTable& table, std::string_view request_path) {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";

  PageResponse r;
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Cache-Control", "no-store");
  auto body = table.read(path);
  if (!body) {
    r.status = 404;
    r.content_type = "text/plain; charset=utf-8";
    r.body = "Not found";
    return r;
  }
  r.content_type = content_type_for(path);
  r.body = std::move(*body);
  if (path.ends_with(".html")) r.headers.emplace_back("Content-Security-Policy", kContentSecurityPolicy);
  return r;
}

}  // namespace kestrin
