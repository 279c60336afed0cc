# The DCT decoder's tests make their JPEG fixtures with libjpeg and use it as the decoding oracle.
target_link_libraries(folio_tests PRIVATE jpeg)
