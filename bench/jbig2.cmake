# The JBIG2 benchmark times libjbig2dec on the same segments as the reference decoder.
target_link_libraries(bench_jbig2 PRIVATE jbig2dec)
