/*
 * Runs forgo_session_bus_autolaunch against six environments: a set address, a socket, a plain
 * file or nothing under XDG_RUNTIME_DIR, no runtime directory, and an empty address. For each it
 * checks the address afterwards and the answer returned.
 */
#include "runtime/ui/sdl/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "runtime/base/scoped_env.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// A listening socket at `path`, as a session bus leaves in the runtime directory.
int bind_socket(const fs::path& path) {
  // Binding an AF_UNIX socket to a path creates a socket file there, which stat reports as
  // S_ISSOCK; the zeroed address and the copy one byte short keep sun_path terminated.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

TEST(SessionBus, AutolaunchIsForgoneOnlyWhereNoBusIsNamed) {
  // The process id keeps parallel test runs apart, and removing first clears what an earlier run
  // left.
  const fs::path dir = fs::temp_directory_path() / ("orvo_session_bus_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "with_bus");
  fs::create_directories(dir / "with_file");
  fs::create_directories(dir / "empty");
  int bus = bind_socket(dir / "with_bus" / "bus");
  { std::FILE* file = std::fopen((dir / "with_file" / "bus").c_str(), "w"); std::fclose(file); }

  struct Case {
    const char* what;
    std::optional<std::string> address;
    std::optional<std::string> runtime_dir;
    const char* expected;  // the address afterwards; null: still unset
  };
  // A socket in the runtime directory leaves the address unset, since clients find that bus there;
  // an empty address counts as none.
  const Case cases[] = {
      {"an address in the environment", "unix:path=/run/user/1000/bus", std::nullopt, "unix:path=/run/user/1000/bus"},
      {"a bus in the runtime directory", std::nullopt, (dir / "with_bus").string(), nullptr},
      {"a plain file named bus", std::nullopt, (dir / "with_file").string(), "disabled:"},
      {"an empty runtime directory", std::nullopt, (dir / "empty").string(), "disabled:"},
      {"no runtime directory", std::nullopt, std::nullopt, "disabled:"},
      {"an empty address", std::string(), std::nullopt, "disabled:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime_dir);
    const bool changed = forgo_session_bus_autolaunch();
    const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.expected) {
      ASSERT_NE(now, nullptr);
      EXPECT_STREQ(now, c.expected);
    } else {
      EXPECT_EQ(now, nullptr);
    }
    // The answer is true exactly when "disabled:" was written, and false where the address was
    // kept or a bus was found.
    EXPECT_EQ(changed, c.expected && std::strcmp(c.expected, "disabled:") == 0);
  }
  close(bus);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvo
