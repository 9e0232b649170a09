// Keeps the window's process from starting a D-Bus session bus of its own.
//
// Without a session bus address, libdbus (which SDL and the accessibility
// bridge use) and GDBus fall back to autolaunching one: they fork and run a
// launcher from inside this process and wait on a pipe for its answer. Forked
// from a process that already runs threads, the child can deadlock before it
// runs the launcher (on a lock another thread held at the fork), and the
// window then never opens. A desktop session always has a bus, named in the
// environment or at $XDG_RUNTIME_DIR/bus; where there is none, the program
// runs without one (no input-method or accessibility bus, as with no bus at
// all) rather than starting one.
//
// It keeps nothing: its one effect is on the process environment. Call it
// from the main thread before any other thread starts, as it changes the
// environment. It cannot fail in a way the caller must handle: when the
// environment cannot be changed, nothing changed and the bus is left to
// libdbus's own fallback.
#pragma once

namespace orvo {

// Sets DBUS_SESSION_BUS_ADDRESS to "disabled:" when neither the environment
// nor the per-user runtime directory names a session bus; answers whether it
// did (false as well when the environment refused the change). Every D-Bus
// client then fails to connect at once instead of forking.
bool forgo_session_bus_autolaunch();

}  // namespace orvo
