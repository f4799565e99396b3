// kestrin-service: the account service the application syncs with and signs in to.
#include <csignal>
#include <iostream>

#include "admin.h"
#include "config_file.h"
#include "crypto.h"
#include "db_open.h"
#include "http_server.h"
#include "service.h"

int main(int argc, char **argv) {
  using namespace kestrin;
  // Stop signals are taken by one thread (see HttpServer::run); block them everywhere else.
  sigset_t set;
  // A new thread inherits its creator's signal mask, so this runs before anything below can start
  // a thread.
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Without this, writing to a connection its peer has closed would kill the process; the write
  // fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv + 1, argv + argc);
  // Help is answered before the configuration is read, so it works even when that step would
  // throw.
  for (const auto &a : args)
    if (a == "--help" || a == "-h") {
      std::cout << helpText();
      return 0;
    }
  try {
    args = withConfigFile(std::move(args), KESTRIN_SERVICE_CONFIG);
    cryptoInit();
    if (!args.empty() && args[0] == "admin") return runAdmin({args.begin() + 1, args.end()});
    Options options = parseOptions(args);
    auto db = openDatabase(options.db, options.dbPool);
    // The move leaves the local options unspecified, so the database is opened before it and the
    // server takes service.options after it.
    Service service(std::move(options), std::move(db));
    HttpServer server(service.options, service);
    service.startHousekeeping();
    // Leaving this scope destroys the server before the service it refers to.
    return server.run();
  } catch (const std::invalid_argument &e) {
    // Exit code 2 marks bad arguments and 1 other failures. invalid_argument derives from
    // std::exception, so its handler has to come first.
    std::cerr << "kestrin-service: " << e.what() << "\n";
    return 2;
  } catch (const std::exception &e) {
    std::cerr << "kestrin-service: " << e.what() << "\n";
    return 1;
  }
}
