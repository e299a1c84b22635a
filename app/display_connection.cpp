#include "app/display_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace vellumtrim {
namespace {

// A server far away may not answer at all; the program would rather say so than hang.
constexpr int kConnectTimeoutMs = 3000;

class TSocket final {
 public:
  explicit TSocket(int descriptor) : m_descriptor(descriptor) {}
  ~TSocket() {
    if (m_descriptor >= 0) ::close(m_descriptor);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Descriptor() const { return m_descriptor; }

 private:
  int m_descriptor;
};

// What a display server must do once connected: nothing for Wayland, whose socket is local,
// and for X the start of the protocol, since a proxy or firewall may accept any connection
// on a TCP port without an X server behind it.
using TGreeting = bool (*)(int descriptor);

bool WaitFor(int descriptor, short events) {
  pollfd waiting{descriptor, events, 0};
  return ::poll(&waiting, 1, kConnectTimeoutMs) == 1 && (waiting.revents & events) != 0;
}

bool NoGreeting(int) { return true; }

// Sends the X connection setup without authorisation and reads the start of the reply: an X
// server answers Failed, Success (both naming protocol version 11) or Authenticate. A refusal
// still means a server, which may let the toolkit in with the authorisation it sends.
bool XServerGreets(int descriptor) {
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (::send(descriptor, setup, sizeof setup, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof setup)) {
    return false;
  }
  unsigned char reply[8] = {};
  std::size_t got = 0;
  while (got < sizeof reply) {
    if (!WaitFor(descriptor, POLLIN)) return false;
    const ssize_t count = ::recv(descriptor, reply + got, sizeof reply - got, 0);
    if (count <= 0) return false;
    got += static_cast<std::size_t>(count);
  }
  const int status = reply[0];
  const int majorVersion = reply[2] | (reply[3] << 8);
  return status == 2 || ((status == 0 || status == 1) && majorVersion == 11);
}

bool Connects(int family, int type, int protocol, const sockaddr* address, socklen_t length,
              TGreeting greeting) {
  const TSocket socket(::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol));
  if (socket.Descriptor() < 0) return false;
  if (::connect(socket.Descriptor(), address, length) != 0) {
    if (errno != EINPROGRESS || !WaitFor(socket.Descriptor(), POLLOUT)) return false;
    int error = 0;
    socklen_t errorLength = sizeof error;
    if (::getsockopt(socket.Descriptor(), SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 ||
        error != 0) {
      return false;
    }
  }
  return greeting(socket.Descriptor());
}

// `abstract` puts the name in Linux's abstract namespace, where X servers listen as well.
bool LocalSocketAnswers(const std::string& path, bool abstract, TGreeting greeting) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.empty() || offset + path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + 1);
  return Connects(AF_UNIX, SOCK_STREAM, 0, reinterpret_cast<const sockaddr*>(&address),
                  abstract ? length - 1 : length, greeting);
}

bool TcpAnswers(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return false;
  }
  bool answers = false;
  for (const addrinfo* entry = found; entry != nullptr && !answers; entry = entry->ai_next) {
    answers = Connects(entry->ai_family, entry->ai_socktype, entry->ai_protocol, entry->ai_addr,
                       entry->ai_addrlen, XServerGreets);
  }
  ::freeaddrinfo(found);
  return answers;
}

std::vector<std::string> Platforms(const std::string& list) {
  std::vector<std::string> platforms;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    std::string name = list.substr(start, end - start);
    name = name.substr(0, name.find(':'));  // "vnc:size=800x600" carries options
    if (!name.empty()) platforms.push_back(name);
    start = end + 1;
  }
  return platforms;
}

}  // namespace

bool XDisplayAnswers(const std::string& display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos || colon + 1 >= display.size()) return false;
  const std::string host = display.substr(0, colon);
  std::size_t digits = 0;
  int number = 0;
  for (std::size_t i = colon + 1; i < display.size() && display[i] >= '0' && display[i] <= '9';
       ++i, ++digits) {
    if (number > 10000) return false;
    number = number * 10 + (display[i] - '0');
  }
  if (digits == 0) return false;
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    return LocalSocketAnswers(path, true, XServerGreets) ||
           LocalSocketAnswers(path, false, XServerGreets);
  }
  return TcpAnswers(host, 6000 + number);
}

bool WaylandDisplayAnswers(const std::string& display, const std::string& runtimeFolder) {
  if (display.empty()) return false;
  if (display.front() == '/') return LocalSocketAnswers(display, false, NoGreeting);
  if (runtimeFolder.empty()) return false;
  return LocalSocketAnswers(runtimeFolder + "/" + display, false, NoGreeting);
}

bool DisplayAnswers(const TEnvironment& variable) {
  const auto value = [&variable](const char* name) { return variable(name).value_or(""); };
  const auto x = [&] { return !value("DISPLAY").empty() && XDisplayAnswers(value("DISPLAY")); };
  const auto wayland = [&] {
    return !value("WAYLAND_DISPLAY").empty() &&
           WaylandDisplayAnswers(value("WAYLAND_DISPLAY"), value("XDG_RUNTIME_DIR"));
  };
  const std::vector<std::string> platforms = Platforms(value("QT_QPA_PLATFORM"));
  if (platforms.empty()) return x() || wayland();
  for (const std::string& platform : platforms) {
    if (platform == "xcb") {
      if (x()) return true;
    } else if (platform.rfind("wayland", 0) == 0) {
      if (wayland()) return true;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace vellumtrim
