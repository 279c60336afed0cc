# The CCITT tests code their fixtures with libtiff and compare against its decoder.
target_link_libraries(folio_tests PRIVATE tiff)
