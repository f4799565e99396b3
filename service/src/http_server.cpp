#include "http_server.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "http_session.h"

namespace kestrin {
namespace {

using PlainSession = HttpSession<beast::tcp_stream>;
using TlsSession = HttpSession<beast::ssl_stream<beast::tcp_stream>>;

// Idle connections cost a descriptor each; use all the process may have.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

class Listener {
 public:
  // The acceptor and its retry timer share one strand, on which close() must run too.
  Listener(net::io_context &io, HttpContext &ctx, net::ssl::context *tls)
      : io_(io), ctx_(ctx), tls_(tls), acceptor_(net::make_strand(io)), retry_(acceptor_.get_executor()) {}

  tcp::acceptor::executor_type executor() { return acceptor_.get_executor(); }

  // Returns the port listened on, or 0.
  int open(const std::string &host, int port) {
    beast::error_code ec;
    auto address = net::ip::make_address(host, ec);
    if (ec) {
      tcp::resolver resolver(io_);
      auto found = resolver.resolve(host, std::to_string(port), ec);
      if (ec || found.empty()) return 0;
      address = found.begin()->endpoint().address();
    }
    tcp::endpoint endpoint(address, uint16_t(port));
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return 0;
    return acceptor_.local_endpoint().port();
  }

  void accept() {
    // Each connection gets a strand of its own: its handlers never run at once, while different
    // connections are served by all the I/O threads.
    acceptor_.async_accept(net::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors, most likely: pause instead of spinning.
        retry_.expires_after(std::chrono::milliseconds(100));
        retry_.async_wait([this](beast::error_code e) {
          if (!e) accept();
        });
        return;
      }
      start(std::move(socket));
      accept();
    });
  }

  void close() {
    beast::error_code ec;
    acceptor_.close(ec);
    retry_.cancel();
  }

 private:
  void start(tcp::socket socket) {
    beast::error_code ec;
    auto peer = socket.remote_endpoint(ec);
    if (ec) return;
    // Without TCP_NODELAY small replies wait for the peer's delayed ACK.
    socket.set_option(tcp::no_delay(true), ec);
    std::string address = peer.address().to_string();
    bool admitted = ctx_.admission.admit(address);
    if (tls_) {
      if (!admitted) return;  // a refusal over TLS would need a handshake first: just close
      std::make_shared<TlsSession>(ctx_, address, true, std::move(socket), *tls_)->start();
    } else {
      std::make_shared<PlainSession>(ctx_, address, admitted, std::move(socket))->start();
    }
  }

  net::io_context &io_;
  HttpContext &ctx_;
  net::ssl::context *tls_;
  tcp::acceptor acceptor_;
  net::steady_timer retry_;
};

}  // namespace

int HttpServer::run() {
  raiseDescriptorLimit();
  // Megabyte documents and replies are allocated and freed on every sync request. Left to itself
  // glibc maps each one afresh, or trims the worker arenas after it, and every request then
  // faults its pages in again: a 0.9 MB pull measured 131/s that way and 732/s with the buffers
  // kept in the heap. What a burst of bodies leaves free goes back to the system when the body
  // budget goes idle (see releaseFreedMemory).
  mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  std::optional<net::ssl::context> tls;
  if (!options_.tlsCert.empty()) {
    tls.emplace(net::ssl::context::tls_server);
    beast::error_code ec;
    tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 | net::ssl::context::no_sslv3 |
                         net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1,
                     ec);
    if (!ec) tls->use_certificate_chain_file(options_.tlsCert, ec);
    if (!ec) tls->use_private_key_file(options_.tlsKey, net::ssl::context::pem, ec);
    if (ec) {
      std::fprintf(stderr, "kestrin-service: cannot use the TLS certificate or key\n");
      return 1;
    }
  }
  Admission admission(size_t(options_.maxConnections), size_t(options_.maxConnectionsPerAddress),
                      size_t(options_.bodyBudgetMb) * 1024 * 1024);
  WorkerPool pool(size_t(options_.maxThreads));
  HttpContext ctx{options_, service_, pool, admission};
  // A few I/O threads, so one busy with a wave of connections opening or timing out does not
  // hold up replies to the others. Declared after what the sessions it may still hold refer to.
  int ioThreads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  net::io_context io(ioThreads);
  Listener listener(io, ctx, tls ? &*tls : nullptr);
  int port = listener.open(options_.host, options_.port);
  if (port == 0) {
    std::fprintf(stderr, "kestrin-service: cannot listen on %s:%d\n", options_.host.c_str(), options_.port);
    return 1;
  }
  listener.accept();
  // main() blocked SIGINT and SIGTERM in every thread; this one waits for them and stops.
  std::thread([&io, &listener] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    int sig;
    sigwait(&set, &sig);
    net::post(listener.executor(), [&io, &listener] {
      listener.close();
      io.stop();
    });
  }).detach();
  // Tests and scripts read this line to learn the port.
  std::fprintf(stderr, "kestrin-service listening on %s://%s:%d (database: %s)\n", tls ? "https" : "http",
               options_.host.c_str(), port, service_.db->name().c_str());
  std::vector<std::thread> extra;
  for (int i = 1; i < ioThreads; ++i) extra.emplace_back([&io] { io.run(); });
  io.run();
  for (auto &t : extra) t.join();
  pool.shutdown();
  return 0;
}

}  // namespace kestrin
