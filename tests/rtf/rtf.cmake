# rtfprobe: converts one PDF with the Normal writer, for checks over real files and for debugging.
add_executable(rtfprobe tests/rtf/rtfprobe.cpp)
target_include_directories(rtfprobe PRIVATE tests/tools)
target_link_libraries(rtfprobe PRIVATE folio_core)
