# libFuzzer targets, built only with FOLIO_FUZZ=ON and clang (scripts/fuzz sets both up in build-fuzz/).
# The library is instrumented for coverage and checked by AddressSanitizer and UndefinedBehaviorSanitizer;
# each tests/fuzz/*_fuzz.cpp is one target.
if(FOLIO_FUZZ)
  # FOLIO_FUZZ_SANITIZERS=none builds plain programs without libFuzzer (any compiler) that run and time
  # the files they are given, to measure an input the way a release build runs it.
  set(FOLIO_FUZZ_SANITIZERS "address,undefined" CACHE STRING "Sanitizers of the fuzz targets, or none")
  if(NOT FOLIO_FUZZ_SANITIZERS STREQUAL "none" AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FOLIO_FUZZ needs clang (libFuzzer); configure with CXX=clang++")
  endif()
  set(FOLIO_FUZZ_EXTRA)
  if(FOLIO_FUZZ_SANITIZERS STREQUAL "none")
    set(FOLIO_FUZZ_FLAGS)
    set(FOLIO_FUZZ_LINK)
    set(FOLIO_FUZZ_EXTRA ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  else()
    set(FOLIO_FUZZ_FLAGS -fsanitize=fuzzer-no-link,${FOLIO_FUZZ_SANITIZERS} -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    set(FOLIO_FUZZ_LINK -fsanitize=fuzzer,${FOLIO_FUZZ_SANITIZERS})
  endif()
  target_compile_options(folio_core PRIVATE ${FOLIO_FUZZ_FLAGS})
  file(GLOB FOLIO_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp)
  foreach(src ${FOLIO_FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src} ${FOLIO_FUZZ_EXTRA})
    target_compile_options(${name} PRIVATE ${FOLIO_FUZZ_FLAGS})
    target_link_options(${name} PRIVATE ${FOLIO_FUZZ_LINK})
    # The document-level targets build their pages with the fixture builder.
    target_link_libraries(${name} PRIVATE folio_core folio_fixtures)
    # The conversion target calls the exported entry points themselves.
    if(name STREQUAL "convert_fuzz")
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/library/convert/exports.cpp)
    endif()
    list(APPEND FOLIO_FUZZ_TARGETS ${name})
  endforeach()
  add_custom_target(fuzz_targets DEPENDS ${FOLIO_FUZZ_TARGETS})
endif()
