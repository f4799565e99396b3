// kestrin-service: the account service the application syncs with and signs in to.
#include <malloc.h>

#include <csignal>
#include <iostream>

#include "admin.h"
#include "crypto.h"
#include "db_open.h"
#include "http_server.h"
#include "service.h"

int main(int argc, char **argv) {
  using namespace kestrin;
  // Stop signals are taken by one thread (see HttpServer::run); block them everywhere else.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A fixed threshold keeps request bodies and documents in their own mappings, returned to the
  // system when freed; glibc's sliding threshold would climb to 32 MB after the first large
  // free and keep every later body in a heap that does not shrink.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);

  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto &a : args)
    if (a == "--help" || a == "-h") {
      std::cout << helpText();
      return 0;
    }
  try {
    cryptoInit();
    if (!args.empty() && args[0] == "admin") return runAdmin({args.begin() + 1, args.end()});
    Options options = parseOptions(args);
    auto db = openDatabase(options.db, options.dbPool);
    Service service(std::move(options), std::move(db));
    HttpServer server(service.options, service);
    service.startHousekeeping();
    return server.run();
  } catch (const std::invalid_argument &e) {
    std::cerr << "kestrin-service: " << e.what() << "\n";
    return 2;
  } catch (const std::exception &e) {
    std::cerr << "kestrin-service: " << e.what() << "\n";
    return 1;
  }
}
