# The JBIG2 tests compare against libjbig2dec, called in-process as an oracle.
target_link_libraries(folio_tests PRIVATE jbig2dec tiff)
