#pragma once
#include <string>

namespace kestrin::notifications {

// Shows a desktop notification through the session's notification service.
// Fire and forget: a missing or refusing service is not reported.
void show(const std::string& title, const std::string& body);

}  // namespace kestrin::notifications
