# libtiff codes the benchmark page and is the decoder it is timed against.
target_link_libraries(bench_ccitt PRIVATE tiff)
