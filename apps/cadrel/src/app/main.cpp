// The program's entry point: everything else is the runtime's.
#include "app/launch_entry.h"

int main() {
  cadrel::app_main();
  return 0;
}
