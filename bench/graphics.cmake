# The drawing benchmark calls Cairo directly for its reference run.
target_link_libraries(bench_graphics PRIVATE PkgConfig::FOLIO_CAIRO)
