# The JPX benchmark compares against OpenJPEG, called through its library.
pkg_check_modules(FOLIO_OPENJP2 REQUIRED libopenjp2)
target_include_directories(bench_jpx PRIVATE ${FOLIO_OPENJP2_INCLUDE_DIRS})
target_link_libraries(bench_jpx PRIVATE ${FOLIO_OPENJP2_LIBRARIES})
