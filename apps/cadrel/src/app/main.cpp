// The program's entry point: everything else is the runtime's.
#include "app/launch_entry.h"
#include "runtime/ui/sdl/sdl_window.h"
#include "shot/render_shot.h"

int main() {
  cadrel::app_main([](const orvo::ShotRequest& request) { return cadrel::render_shot(request); }, &orvo::run_window);
  return 0;
}
