// The HTTP side: turns each request into a Call for the service and writes the reply, with
// CORS, preflights, size limits, compression, TLS and the client address.
#pragma once
#include <string>

#include "options.h"
#include "service.h"

namespace kestrin {

class HttpServer {
 public:
  HttpServer(const Options &options, Service &service) : options_(options), service_(service) {}
  int run();  // serves until SIGINT/SIGTERM

 private:
  const Options &options_;
  Service &service_;
};

}  // namespace kestrin
