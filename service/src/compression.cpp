/*
 * Picks a content coding from the client's header and replaces a reply body with its compressed
 * form. Brotli is tried first, then gzip when brotli is not accepted or fails. Each encoder writes
 * to its own buffer and swaps it in only on success, so a failure leaves the body as it was.
 */
#include "compression.h"

#include <brotli/encode.h>
#include <zlib.h>

namespace kestrin {
namespace {

constexpr size_t kMinCompressBytes = 1024;

bool accepts(const std::string &header, const std::string &coding) {
  size_t at = 0;
  while ((at = header.find(coding, at)) != std::string::npos) {
    bool startOk = at == 0 || header[at - 1] == ' ' || header[at - 1] == ',';
    size_t end = at + coding.size();
    bool endOk = end == header.size() || header[end] == ',' || header[end] == ';' || header[end] == ' ';
    // A weight of zero is a refusal: "br;q=0" gives false, while "gzip;q=0.5" also matches ";q=0."
    // and gives true.
    if (startOk && endOk) return header.compare(end, 4, ";q=0") != 0 || header.compare(end, 6, ";q=0.") == 0;
    at = end;
  }
  return false;
}

bool brotli(std::string &body) {
  size_t size = BrotliEncoderMaxCompressedSize(body.size());
  std::string out(size, '\0');
  // Quality 5: most of the gain at a small fraction of the top setting's cost.
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                             reinterpret_cast<const uint8_t *>(body.data()), &size,
                             reinterpret_cast<uint8_t *>(out.data())))
    return false;
  out.resize(size);
  body.swap(out);
  return true;
}

bool gzip(std::string &body) {
  z_stream zs{};
  // Adding 16 to the 15 window bits makes zlib write a gzip wrapper instead of its own.
  if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // deflateBound is an upper limit on the output, which lets the single Z_FINISH call below
  // complete the stream.
  std::string out(deflateBound(&zs, body.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef *>(body.data());
  zs.avail_in = uInt(body.size());
  zs.next_out = reinterpret_cast<Bytef *>(out.data());
  zs.avail_out = uInt(out.size());
  int rc = deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return false;
  out.resize(zs.total_out);
  body.swap(out);
  return true;
}

}  // namespace

// Judges by size and header alone, so compressForClient can still return "" after a true here if
// the encoders fail.
bool willCompress(size_t size, const std::string &acceptEncoding) {
  return size >= kMinCompressBytes && (accepts(acceptEncoding, "br") || accepts(acceptEncoding, "gzip"));
}

std::string compressForClient(std::string &body, const std::string &acceptEncoding) {
  if (body.size() < kMinCompressBytes) return "";
  if (accepts(acceptEncoding, "br") && brotli(body)) return "br";
  if (accepts(acceptEncoding, "gzip") && gzip(body)) return "gzip";
  return "";
}

}  // namespace kestrin
