# The glyph benchmark draws the same glyphs with FreeType and Cairo directly for its reference run.
target_link_libraries(bench_glyphs PRIVATE PkgConfig::FOLIO_CAIRO)
