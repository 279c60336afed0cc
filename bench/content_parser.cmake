# The content-parser benchmark also times the largest page of the shared corpus when it is present.
target_compile_definitions(bench_content_parser PRIVATE FOLIO_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus/pdfs")
target_link_libraries(bench_content_parser PRIVATE ZLIB::ZLIB)
