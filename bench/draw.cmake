# Replaying a grid-like display list onto the offscreen image: the drawing
# half of a full repaint, at 1280 x 800 and at 2560 x 1600 (display scale 2).
if(TARGET orvo_draw)
  cadrel_benchmark(NAME draw_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/draw_bench.cpp DEPS orvo_draw)
endif()
