// One client connection: reads requests under deadlines and limits, hands each to the worker
// pool as a Call, and writes the reply. Runs on its own strand on the I/O threads; only
// Service::handle and compression run on a worker. Stream is a plain or a TLS stream over
// beast::tcp_stream.
#pragma once
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "admission.h"
#include "http_body.h"
#include "http_reply.h"
#include "service.h"
#include "worker_pool.h"

namespace kestrin {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// What every connection shares.
struct HttpContext {
  const Options &options;
  Service &service;
  WorkerPool &pool;
  Admission &admission;
};

constexpr size_t kMaxHeaderBytes = 32 * 1024;
constexpr size_t kMaxHeaderCount = 100;
constexpr size_t kMaxTargetBytes = 8 * 1024;
constexpr size_t kBodyReadBytes = 64 * 1024;

template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  template <class... Args>
  HttpSession(HttpContext &ctx, std::string peer, bool admitted, Args &&...args)
      : ctx_(ctx), stream_(std::forward<Args>(args)...), peer_(std::move(peer)), admitted_(admitted) {}

  ~HttpSession() {
    releaseBudget();
    if (admitted_) ctx_.admission.leave(peer_);
  }

  // Runs on the connection's own strand from here on.
  void start() {
    net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->begin(); });
  }

 private:
  void begin() {
    if (!admitted_) return refuse(503, false, "");
    if constexpr (isTls) {
      lowest().expires_after(seconds(ctx_.options.headerTimeoutSeconds));
      stream_.async_handshake(net::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec) return self->close();
        self->awaitRequest();
      });
    } else {
      awaitRequest();
    }
  }

  static constexpr bool isTls = !std::is_same_v<Stream, beast::tcp_stream>;
  using Clock = std::chrono::steady_clock;
  static std::chrono::seconds seconds(long s) { return std::chrono::seconds(s); }

  beast::tcp_stream &lowest() { return beast::get_lowest_layer(stream_); }

  // A new connection's first request gets the whole header deadline; a kept-alive connection
  // may idle for the keep-alive time before its next request begins, then gets the same.
  void awaitRequest() {
    parser_.emplace();
    parser_->header_limit(kMaxHeaderBytes);
    parser_->body_limit(boost::none);  // the declared length is judged once the header is in
    if (firstRequest_ || buffer_.size() > 0) return readHeader();
    lowest().expires_after(seconds(ctx_.options.keepAliveSeconds));
    stream_.async_read_some(buffer_.prepare(2048), [self = this->shared_from_this()](beast::error_code ec, size_t n) {
      if (ec) return self->close();
      self->buffer_.commit(n);
      self->readHeader();
    });
  }

  void readHeader() {
    lowest().expires_after(seconds(ctx_.options.headerTimeoutSeconds));
    http::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      self->onHeader(ec);
    });
  }

  void onHeader(beast::error_code ec) {
    if (ec == http::error::header_limit) {
      // No line end in what arrived means the request line alone is too long.
      std::string_view seen(static_cast<const char *>(buffer_.data().data()), buffer_.size());
      return refuse(seen.find("\r\n") == std::string_view::npos ? 414 : 431, false, "");
    }
    if (ec) {
      // Parse errors get an answer; a peer that went away or ran out of time does not.
      if (ec.category() != http::make_error_code(http::error::bad_target).category() || ec == http::error::end_of_stream) return close();
      return refuse(400, false, "");
    }
    auto &req = parser_->get();
    method_ = std::string(req.method_string());
    keepAlive_ = req.keep_alive();
    origin_ = allowedOrigin(ctx_.options, std::string(req[http::field::origin]));
    hasOrigin_ = req.count(http::field::origin) > 0;
    acceptEncoding_ = std::string(req[http::field::accept_encoding]);
    // A method no page can send is refused before anything else is looked at.
    static const char *const kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"};
    if (std::find(std::begin(kMethods), std::end(kMethods), method_) == std::end(kMethods)) return refuse(400, false, "");
    if (req.target().size() > kMaxTargetBytes) return refuse(414, true, "");
    target_ = parseTarget(std::string(req.target()));
    if (!target_) return refuse(400, true, "");
    if (size_t(std::distance(req.begin(), req.end())) > kMaxHeaderCount) return refuse(431, true, target_->path);
    if (method_ == "OPTIONS") return preflight();
    auto length = parser_->content_length();
    if (length && *length > kMaxDocBody) return refuse(413, true, target_->path);
    size_t bodyBytes = length ? size_t(*length) : (parser_->chunked() ? kMaxDocBody : 0);
    if (bodyBytes == 0) return dispatch();
    waitForBudget(bodyBytes, Clock::now() + std::chrono::milliseconds(ctx_.options.bodyWaitMs));
  }

  // Concurrent bodies share a byte budget; a body that does not fit waits briefly for others
  // to finish, then is refused with Retry-After.
  void waitForBudget(size_t bytes, Clock::time_point until) {
    if (ctx_.admission.reserve(bytes)) {
      reserved_ = bytes;
      return readBody();
    }
    if (Clock::now() >= until) return refuse(503, true, target_->path);
    if (!timer_) timer_.emplace(stream_.get_executor());
    timer_->expires_after(std::chrono::milliseconds(20));
    timer_->async_wait([self = this->shared_from_this(), bytes, until](beast::error_code ec) {
      if (ec) return self->close();
      self->waitForBudget(bytes, until);
    });
  }

  void readBody() {
    if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
      auto cont = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
      lowest().expires_after(seconds(ctx_.options.headerTimeoutSeconds));
      return net::async_write(stream_, net::buffer(*cont), [self = this->shared_from_this(), cont](beast::error_code ec, size_t) {
        if (ec) return self->close();
        self->readBodyNow();
      });
    }
    readBodyNow();
  }

  // The deadline grows with the declared size at the slowest rate we wait for.
  void readBodyNow() {
    long rate = std::max(1L, ctx_.options.bodyMinRateKb) * 1024;
    lowest().expires_after(seconds(ctx_.options.headerTimeoutSeconds + long(reserved_) / rate));
    parser_->body_limit(kMaxDocBody);
    // Beast reads into what the buffer already holds room for, 512 bytes at the least: without
    // room made here a large body would arrive in thousands of 512-byte reads.
    buffer_.reserve(std::min(reserved_, kBodyReadBytes));
    http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (ec == http::error::body_limit) return self->refuse(413, true, self->target_->path);
      if (ec) return self->close();
      self->dispatch();
    });
  }

  void dispatch() {
    auto req = parser_->release();
    parser_.reset();
    HeaderList headers;
    for (const auto &field : req) headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    std::string forwarded(req["X-Forwarded-For"]);
    auto call = std::make_shared<Call>(method_, std::move(target_->path), std::move(target_->query), std::move(headers),
                                       std::move(req.body()), clientAddress(ctx_.options, peer_, forwarded));
    req = {};
    lowest().expires_never();
    // The worker hands its reference back with the reply, so the session always ends on its
    // strand.
    ctx_.pool.post([self = this->shared_from_this(), call]() mutable {
      self->ctx_.service.handle(*call);
      call->dropBody();
      std::string coding = compressReply(*call, self->acceptEncoding_);
      auto executor = self->stream_.get_executor();
      net::post(executor, [self = std::move(self), call = std::move(call), coding = std::move(coding)]() mutable {
        self->releaseBudget();
        self->writeReply(std::move(call), coding);
      });
    });
  }

  void preflight() {
    auto call = std::make_shared<Call>(method_, "", HeaderList{}, HeaderList{}, "", peer_);
    call->replyBytes("", "", 204);
    call->setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
    call->setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type, X-Device-Id");
    call->setHeader("Access-Control-Max-Age", "86400");
    writeReply(std::move(call), "");
  }

  void writeReply(std::shared_ptr<Call> call, const std::string &coding) {
    http::response_header<> head;
    head.version(11);
    head.result(unsigned(call->status()));
    if (!call->contentType().empty()) head.set(http::field::content_type, call->contentType());
    for (const auto &[name, value] : call->replyHeaders()) head.set(name, value);
    addCors(head);
    if (!coding.empty()) head.set(http::field::content_encoding, coding);
    if (call->status() != 204) head.set(http::field::content_length, std::to_string(call->replySize()));
    head.set(http::field::connection, keepAlive_ ? "keep-alive" : "close");
    // Tells clients when an idle connection will be closed, so they do not reuse it just after.
    if (keepAlive_) head.set(http::field::keep_alive, "timeout=" + std::to_string(ctx_.options.keepAliveSeconds));
    send(head, std::move(call), keepAlive_);
  }

  void addCors(http::response_header<> &head) const {
    // Always: a reply cached for a picture tag (sent without Origin) must not be reused for a
    // page's fetch of the same address, which needs the allow header.
    head.set(http::field::vary, "Origin");
    if (!hasOrigin_) return;
    if (!origin_.empty()) head.set(http::field::access_control_allow_origin, origin_);
  }

  // Writes the head and the reply's pieces as one gathered write; HEAD gets the head only.
  void send(const http::response_header<> &head, std::shared_ptr<Call> call, bool keepOpen) {
    std::ostringstream text;
    text << head;
    head_ = text.str();
    std::vector<net::const_buffer> buffers{net::buffer(head_)};
    if (method_ != "HEAD")
      for (const auto &chunk : call->chunks())
        if (!chunk.empty()) buffers.push_back(net::buffer(chunk));
    long rate = std::max(1L, ctx_.options.bodyMinRateKb) * 1024;
    lowest().expires_after(seconds(ctx_.options.headerTimeoutSeconds + long(call->replySize()) / rate));
    net::async_write(stream_, buffers, [self = this->shared_from_this(), call = std::move(call), keepOpen](beast::error_code ec, size_t) mutable {
      call.reset();
      std::string().swap(self->head_);
      if (ec) return self->close();
      if (!keepOpen) return self->lingeringClose();
      self->firstRequest_ = false;
      if (self->buffer_.size() == 0) self->buffer_.shrink_to_fit();
      self->awaitRequest();
    });
  }

  // A refusal the HTTP layer answers itself; the connection closes after it.
  void refuse(int status, bool withCors, const std::string &path) {
    releaseBudget();
    parser_.reset();
    keepAlive_ = false;
    if (!withCors) hasOrigin_ = false;
    auto call = std::make_shared<Call>(method_, path, HeaderList{}, HeaderList{}, "", peer_);
    call->replyBytes(kJsonType, layerErrorBody(status, path), status);
    if (status == 503) call->setHeader("Retry-After", "1");
    writeReply(std::move(call), "");
  }

  // Reads and discards what the client is still sending (a refused body, say) for a moment
  // before closing, so the reply is not lost to a reset.
  void lingeringClose() {
    if constexpr (isTls) {
      lowest().expires_after(std::chrono::seconds(2));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->close(); });
    } else {
      beast::error_code ec;
      lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
      lingerUntil_ = Clock::now() + std::chrono::seconds(2);
      drain();
    }
  }

  void drain() {
    static thread_local char sink[16 * 1024];
    lowest().expires_at(lingerUntil_);
    lowest().async_read_some(net::buffer(sink), [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      self->drain();
    });
  }

  void close() {
    releaseBudget();
    beast::error_code ec;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
    lowest().close();
  }

  void releaseBudget() {
    // The trim walks every arena: a worker does it, not an I/O thread.
    if (reserved_ && ctx_.admission.unreserve(reserved_)) ctx_.pool.post(releaseFreedMemory);
    reserved_ = 0;
  }

  HttpContext &ctx_;
  Stream stream_;
  std::string peer_;
  bool admitted_;
  beast::flat_buffer buffer_{kMaxHeaderBytes + 64 * 1024};
  std::optional<http::request_parser<SlackStringBody>> parser_;
  std::optional<net::steady_timer> timer_;
  std::optional<Target> target_;
  std::string method_, origin_, acceptEncoding_, head_;
  bool hasOrigin_ = false, keepAlive_ = true, firstRequest_ = true;
  size_t reserved_ = 0;
  Clock::time_point lingerUntil_;
};

}  // namespace kestrin
