// The runtime's launcher: the one call an application's entry point makes.
//
// run_or_exit reads the process's own command line (the program has no
// options of its own; these are the runtime's), registers the application's
// actions, and then:
//   --script FILE | --script -   drives the application headless (headless.h)
//   --shot PATH [--scenario NAME] [--size WxH]
//                                renders one screenshot through the record's
//                                renderer (1 to 16384 pixels per side; the
//                                default window size without --size)
//   nothing                      opens the window the program hands in
//                                (the SDL window: sdl/sdl_window.h)
// and ends the process with the resulting status. `run` is the same without
// the exit, for tests. A usage error, a missing display, an unreadable
// script, a refused size or a failed screenshot prints its reason to `err`
// and answers 1, as does a run that needs a window when none was handed in.
//
// Main thread only.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "runtime/ui/drivers/headless.h"
#include "runtime/ui/drivers/launch_record.h"

namespace orvo::launch {

// The process's arguments after the program name, from /proc/self/cmdline.
std::vector<std::string> process_arguments();

// The window a program links in; the launcher stays free of any window
// system, so that whatever links it without a window needs none.
using WindowRunner = int (*)(const LaunchRecord& record, const App& runtime_app, std::ostream& err);

int run(const LaunchRecord& record, const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, HeadlessOptions headless = {}, WindowRunner window = nullptr);

[[noreturn]] void run_or_exit(const LaunchRecord& record, WindowRunner window);

// The name shown to users: the last part of the reverse-DNS application id
// ("org.cadrel.Cadrel" gives "Cadrel").
std::string display_name(const LaunchRecord& record);

}  // namespace orvo::launch
