# The edit latency the user feels: one cell edit dispatched and synced on a
# large workbook, and the steps it is made of.
if(TARGET cadrel_app)
  cadrel_benchmark(NAME app_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app_bench.cpp DEPS cadrel_app)
endif()
# Opening the command palette with a small and a large selection.
if(TARGET cadrel_app)
  cadrel_benchmark(NAME palette_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/palette_bench.cpp DEPS cadrel_app)
endif()
# The frame runner on the application: an idle frame and a forced one; and
# repainting a 100,000-cell sheet: full repaints, a one-step scroll, column
# measuring, and an idle frame on that sheet.
if(TARGET cadrel_app)
  cadrel_benchmark(NAME frame_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frame_bench.cpp DEPS cadrel_app)
  cadrel_benchmark(NAME repaint_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/repaint_bench.cpp DEPS cadrel_app)
endif()
# Opening a menu, the tab menu or the palette to its drawn frame, and
# filtering the palette per keystroke on a 64-sheet workbook.
if(TARGET cadrel_app)
  cadrel_benchmark(NAME chrome_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/chrome_bench.cpp DEPS cadrel_app)
endif()
# The accessibility mirror's update on the sample workbook's tree: unchanged,
# and after a one-cell edit.
if(TARGET cadrel_app)
  cadrel_benchmark(NAME atspi_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/atspi_bench.cpp DEPS cadrel_app orvo_ui_atk)
endif()
