/*
 * Hands a code to an outside program, or prints it to stderr when none is set. configure() picks
 * between the two and send() then blocks until the program ends or runs out of time.
 */
#include "sms.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

extern char **environ;

namespace kestrin {
namespace {
constexpr auto kProgramTimeout = std::chrono::seconds(15);
}

// "command:/opt/x" leaves "/opt/x"; any other mode means printing.
void Sms::configure(const std::string &mode) {
  program_ = mode.rfind("command:", 0) == 0 ? mode.substr(8) : "";
}

bool Sms::send(const std::string &phone, const std::string &code) const {
  if (program_.empty()) {
    std::fprintf(stderr, "[sms] code for %s: %s\n", phone.c_str(), code.c_str());
    return true;
  }
  // The program gets the number and the code as two arguments; no shell is involved.
  std::string prog = program_, p = phone, c = code;
  char *argv[] = {prog.data(), p.data(), c.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "[sms] cannot start %s\n", prog.c_str());
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + kProgramTimeout;
  int status = 0;
  for (;;) {
    // Returns 0 while the program is still running, hence the short sleep and another try.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay behind as a zombie.
      waitpid(pid, &status, 0);
      std::fprintf(stderr, "[sms] %s took too long and was stopped\n", prog.c_str());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Death by a signal counts as failure too.
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) std::fprintf(stderr, "[sms] %s failed for a code to %s\n", prog.c_str(), phone.c_str());
  return ok;
}

}  // namespace kestrin
