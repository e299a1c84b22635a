#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vellumtrim {

// Gives an environment variable's value, or nothing when it is not set.
using TEnvironment = std::function<std::optional<std::string>(const char*)>;

// Whether the display that the environment names answers a connection, so that the toolkit
// will not abort on it. An X display (DISPLAY, "[host]:n[.screen]") is tried on its local
// socket or on TCP port 6000 + n, where an X server must reply; a Wayland display
// (WAYLAND_DISPLAY, a name in XDG_RUNTIME_DIR or an absolute path) on its socket.
// QT_QPA_PLATFORM decides which of the two is needed; a platform that is neither of them
// (offscreen, vnc, ...) needs none.
bool DisplayAnswers(const TEnvironment& variable);

// Whether an X server answers on the display named as in DISPLAY: it accepts a connection
// and replies to the start of the protocol.
bool XDisplayAnswers(const std::string& display);

// Whether the Wayland socket named as in WAYLAND_DISPLAY accepts a connection; a relative
// name is looked up in `runtimeFolder`.
bool WaylandDisplayAnswers(const std::string& display, const std::string& runtimeFolder);

}  // namespace vellumtrim
