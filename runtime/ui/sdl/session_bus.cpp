#include "runtime/ui/sdl/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orvo {

namespace {

// The per-user bus a systemd session starts, which libdbus and GDBus look
// for before they would autolaunch.
bool runtime_dir_has_bus() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir) return false;
  struct stat info{};
  const std::string path = std::string(dir) + "/bus";
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid();
}

}  // namespace

bool forgo_session_bus_autolaunch() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return false;
  if (runtime_dir_has_bus()) return false;
  return setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
}

}  // namespace orvo
