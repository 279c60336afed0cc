# The DCT benchmark encodes its inputs with libjpeg and times it as the reference decoder.
target_link_libraries(bench_dct PRIVATE jpeg)
