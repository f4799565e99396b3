#pragma once
// The pages compiled into the executable: one Brotli-compressed entry per file below src/,
// keyed by its path with a leading "/".
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin {

struct PackedFile {
  const char* key;
  const unsigned char* data;
  std::size_t size;
  std::size_t original_size;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const PackedFile> files) : files_(files) {}
  // The decompressed bytes of the entry, or nothing when the key is not in the table.
  std::optional<std::string> read(std::string_view key) const;
  std::vector<std::string_view> keys() const;

 private:
  std::span<const PackedFile> files_;
};

// The table built from src/ (generated at build time).
const AssetTable& embedded_pages();

std::string content_type_for(std::string_view path);

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The policy every HTML page is served with: scripts from the origin only, no inline script, no eval.
extern const char* const kContentSecurityPolicy;

// Answers a request path of the private origin ("/index.html?x#y"); unknown paths get 404.
PageResponse serve_page(const AssetTable& table, std::string_view request_path);

}  // namespace kestrin
