// Delivery of one-time codes: to the service log, or through an operator's program.
#pragma once
#include <string>

namespace kestrin {

class Sms {
 public:
  void configure(const std::string &mode);  // "log" or "command:PROGRAM"
  // True when the code was handed over for delivery.
  bool send(const std::string &phone, const std::string &code) const;

 private:
  std::string program_;  // empty: log mode
};

}  // namespace kestrin
