// The window: an SDL2 window showing the application's frames, and its loop.
//
// run_window opens one resizable window (the launch record's default size,
// titled with the application's display name), creates the application
// through the record's factory and runs the frame runner (core/frame_runner.h):
// each frame's scene is replayed with cairo onto an image of the window's
// drawable size (the display scale is drawable size / window size) within
// the frame's damage, and shown through a streaming texture. Frames run
// when input arrives, on a steady tick while the application is dirty,
// animates or has work pending, and at its planned repaint; an idle window
// sleeps in SDL_WaitEvent and draws nothing. Every frame the command the
// palette chose is performed (drivers/palette_performer.h) with the runtime's
// action registry, and a begun operation is followed to its outcome. When
// the desktop has an accessibility bus, the window also exposes the
// application's accessibility tree there (atk/atspi_bridge.h), pumps the bus
// from the loop and then sleeps at most the bridge's short tick.
//
// The launcher (drivers/launch.h) runs it when the program hands it in. It
// lends the system clipboard SDL's (sdl_clipboard.h) before it opens.
//
// Closing the window, SIGTERM and SIGINT end the loop; the window is hidden
// and the application is polled until no save runs or is due (at most
// 10 s), so the last edit reaches the workbook file. Exit status: 0, 1 when
// no display could be opened (the reason on `err`), 3 when the save did not
// finish in time.
//
// Main thread only; a thread of its own waits for SIGTERM and SIGINT (which
// are blocked everywhere else) and turns them into a quit event.
#pragma once

#include <ostream>

#include "runtime/ui/drivers/launch_record.h"

namespace orvo {

int run_window(const LaunchRecord& record, const App& runtime_app, std::ostream& err);

}  // namespace orvo
