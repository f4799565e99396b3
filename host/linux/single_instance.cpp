#include "single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cli_actions.h"

namespace kestrin {
namespace {

constexpr int kForwardAttempts = 50;  // 100 ms apart: a first copy may still be starting
constexpr size_t kMaxRequest = 512;
constexpr size_t kMaxToken = 256;

// The socket lives in the runtime folder (short paths, private to the user); its name comes from
// the data folder so that each data folder has its own.
std::string socket_path(const std::string& data_dir) {
  g_autofree gchar* canonical = g_canonicalize_filename(data_dir.c_str(), nullptr);
  g_autofree gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, canonical, -1);
  std::string name = "kestrin-" + std::string(digest, 24) + ".sock";
  g_autofree gchar* path = g_build_filename(g_get_user_runtime_dir(), name.c_str(), nullptr);
  return path;
}

std::string& listening_path() {
  static std::string path;
  return path;
}

// Held open for the life of the process; the kernel drops the lock when the process ends.
Result<bool> take_lock(const std::string& data_dir) {
  if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0)
    return fail("无法创建数据文件夹：" + std::string(std::strerror(errno)));
  g_autofree gchar* path = g_build_filename(data_dir.c_str(), "instance.lock", nullptr);
  int fd = g_open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("无法打开实例锁：" + std::string(std::strerror(errno)));
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  int err = errno;
  close(fd);
  if (err == EWOULDBLOCK) return false;
  return fail("无法获取实例锁：" + std::string(std::strerror(err)));
}

bool token_char(char c) { return g_ascii_isalnum(c) || std::strchr("._:+/=-", c); }

// Sends the request and waits for the running copy's answer.
bool hand_over(const std::string& path, const std::string& line) {
  g_autoptr(GSocketClient) client = g_socket_client_new();
  g_socket_client_set_timeout(client, 5);
  g_autoptr(GSocketAddress) address = g_unix_socket_address_new(path.c_str());
  g_autoptr(GSocketConnection) connection =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  if (!connection) return false;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  if (!g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr)) return false;
  char answer[8] = {};
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  gssize n = g_input_stream_read(in, answer, sizeof answer - 1, nullptr, nullptr);
  return n > 0 && std::strncmp(answer, "ok", 2) == 0;
}

using Handler = std::function<void(const InstanceRequest&)>;

// One incoming connection: its request line is read without blocking the event loop.
struct Incoming {
  GSocketConnection* connection;
  Handler* handler;
  std::string line;
  char buffer[128];
};

void finish(std::unique_ptr<Incoming> in) {
  InstanceRequest request;
  bool known = SingleInstance::decode(in->line, request);
  if (known) (*in->handler)(request);
  // The answer tells the later start whether its request was carried out.
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(in->connection));
  g_output_stream_write_all(out, known ? "ok\n" : "no\n", 3, nullptr, nullptr, nullptr);
  g_object_unref(in->connection);
}

void read_more(Incoming* in);

void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Incoming> in(static_cast<Incoming*>(data));
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
  if (n > 0) in->line.append(in->buffer, size_t(n));
  bool complete = n <= 0 || in->line.find('\n') != std::string::npos || in->line.size() >= kMaxRequest;
  if (complete) return finish(std::move(in));
  read_more(in.release());
}

void read_more(Incoming* in) {
  GInputStream* stream = g_io_stream_get_input_stream(G_IO_STREAM(in->connection));
  g_input_stream_read_async(stream, in->buffer, sizeof in->buffer, G_PRIORITY_DEFAULT, nullptr, on_read, in);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  read_more(new Incoming{G_SOCKET_CONNECTION(g_object_ref(connection)), static_cast<Handler*>(data), {}, {}});
  return TRUE;
}

}  // namespace

std::string SingleInstance::encode(const InstanceRequest& request) {
  std::string token;
  for (char c : request.activation_token)
    if (token_char(c) && token.size() < kMaxToken) token += c;
  return request.action + (token.empty() ? "" : " " + token) + "\n";
}

bool SingleInstance::decode(std::string_view line, InstanceRequest& out) {
  // An empty request is what copies without command-line actions sent: a plain start.
  size_t end = line.find('\n');
  if (end == std::string_view::npos) end = line.size();
  line = line.substr(0, end);
  size_t space = line.find(' ');
  std::string_view action = line.substr(0, space);
  std::string_view token = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  if (action.empty()) action = "show";
  if (!cli_action_named(action) || token.size() > kMaxToken) return false;
  for (char c : token)
    if (!token_char(c)) return false;
  out.action = std::string(action);
  out.activation_token = std::string(token);
  return true;
}

Result<SingleInstance::Role> SingleInstance::claim(const std::string& data_dir, const InstanceRequest& request) {
  auto first = take_lock(data_dir);
  if (!first) return fail(first.error());
  std::string path = socket_path(data_dir);
  if (*first) {
    listening_path() = path;
    return Role::First;
  }
  std::string line = encode(request);
  for (int i = 0; i < kForwardAttempts; ++i) {
    if (hand_over(path, line)) return Role::Forwarded;
    g_usleep(100 * 1000);
  }
  return fail("另一个使用同一数据文件夹的Kestrin待办正在运行，但没有响应");
}

void SingleInstance::listen(Handler on_request) {
  const std::string& path = listening_path();
  if (path.empty()) return;
  g_unlink(path.c_str());  // left by a copy that ended without cleaning up; the lock is ours now
  g_autoptr(GSocketAddress) address = g_unix_socket_address_new(path.c_str());
  GSocketService* service = g_socket_service_new();  // lives as long as the process
  g_autoptr(GError) error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    g_warning("later starts cannot reach this copy: %s", error->message);
    return;
  }
  g_chmod(path.c_str(), 0600);
  auto* handler = new Handler(std::move(on_request));  // lives as long as the service
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), handler);
  g_socket_service_start(service);
}

}  // namespace kestrin
