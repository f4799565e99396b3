// The request body type the HTTP layer reads into: a string that, once its length is known,
// is reserved with kBodySlack spare bytes past the end, so the sync route's JSON parser reads
// the body where it lies instead of copying it into a padded buffer.
#pragma once
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <string>

#include "sync_body.h"

namespace kestrin {

struct SlackStringBody {
  using value_type = std::string;

  static std::uint64_t size(const value_type &body) { return body.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields> &, value_type &body) : body_(body) {}

    void init(const boost::optional<std::uint64_t> &length, boost::beast::error_code &ec) {
      if (length) body_.reserve(size_t(*length) + kBodySlack);
      ec = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence &buffers, boost::beast::error_code &ec) {
      size_t n = 0;
      for (auto b : boost::beast::buffers_range_ref(buffers)) {
        body_.append(static_cast<const char *>(b.data()), b.size());
        n += b.size();
      }
      ec = {};
      return n;
    }

    void finish(boost::beast::error_code &ec) { ec = {}; }

   private:
    value_type &body_;
  };
};

}  // namespace kestrin
