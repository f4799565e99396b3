#pragma once
#include <string>

namespace kestrin {

// Compresses a reply body in place when it is large enough to gain and the client accepts
// brotli or gzip; returns the Content-Encoding used, or "" when left as it was.
std::string compressForClient(std::string &body, const std::string &acceptEncoding);
// Whether compressForClient would compress a body of this size for this client.
bool willCompress(size_t size, const std::string &acceptEncoding);

}  // namespace kestrin
