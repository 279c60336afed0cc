# The front end's tests: one program on Qt's headless platform, and the button gallery instrument.
file(GLOB FOLIO_FRONTEND_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/frontend/*_test.cpp)
add_executable(frontend_tests ${FOLIO_FRONTEND_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/frontend/qt_test_main.cpp
               ${CMAKE_SOURCE_DIR}/frontend/host_hooks.cpp)
# The fixture library gives them PDFs made by real producers.
target_link_libraries(frontend_tests PRIVATE folio_frontend folio_fixtures Qt6::Test GTest::gtest GTest::gmock
                      ${CMAKE_DL_LIBS})
# The fakes of the conversion library reach the host functions of the test program as they reach
# the real program's.
target_link_options(frontend_tests PRIVATE "-Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/frontend/host_exports.list")

# Stand-ins for the conversion library, each libFolioverterDLL.so in a folder of its own: one with
# every entry point, one without PDF_to_RTFNormal_VB6.
foreach(kind full partial)
  add_library(fake_converter_${kind} SHARED ${CMAKE_SOURCE_DIR}/tests/frontend/fake_converter.cpp)
  set_target_properties(fake_converter_${kind} PROPERTIES OUTPUT_NAME FolioverterDLL
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fake_converter/${kind}
    CXX_VISIBILITY_PRESET hidden)
  add_dependencies(frontend_tests fake_converter_${kind})
endforeach()
target_compile_definitions(fake_converter_partial PRIVATE FAKE_WITHOUT_NORMAL)
add_dependencies(frontend_tests folioverter)
target_compile_definitions(frontend_tests PRIVATE
  FOLIO_FAKE_FULL_DIR="${CMAKE_BINARY_DIR}/tests/fake_converter/full"
  FOLIO_FAKE_PARTIAL_DIR="${CMAKE_BINARY_DIR}/tests/fake_converter/partial"
  FOLIO_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  FOLIO_LIB_DIR="${CMAKE_BINARY_DIR}/lib")
add_dependencies(frontend_tests FolioverterDLL)
gtest_discover_tests(frontend_tests DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/frontend/buttongallery.cpp)
  add_executable(buttongallery ${CMAKE_SOURCE_DIR}/tests/frontend/buttongallery.cpp)
  target_link_libraries(buttongallery PRIVATE folio_frontend)
endif()
add_executable(windowgallery ${CMAKE_SOURCE_DIR}/tests/frontend/windowgallery.cpp)
target_link_libraries(windowgallery PRIVATE folio_frontend)
# The batch run in a process of its own: the tests run it as another user and under other locales.
# It hosts the library as the program does: the library's messages reach the run.
add_executable(batchrun ${CMAKE_SOURCE_DIR}/tests/frontend/batchrun.cpp ${CMAKE_SOURCE_DIR}/frontend/host_hooks.cpp)
target_link_libraries(batchrun PRIVATE folio_frontend)
target_link_options(batchrun PRIVATE "-Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/frontend/host_exports.list")
add_dependencies(frontend_tests batchrun)

# The program on a virtual X display, driven by synthetic keys: a batch run from the open dialog to
# the completion message.
find_program(FOLIO_XVFB Xvfb)
find_program(FOLIO_XDOTOOL xdotool)
if(FOLIO_XVFB AND FOLIO_XDOTOOL)
  add_test(NAME FolioverterWindow.BatchRunOnAnXDisplay
    COMMAND ${CMAKE_SOURCE_DIR}/tests/frontend/window_batch_run.sh $<TARGET_FILE:folioverter>
            ${CMAKE_BINARY_DIR}/tests/fake_converter/full)
  set_tests_properties(FolioverterWindow.BatchRunOnAnXDisplay PROPERTIES TIMEOUT 600)
endif()

# A measuring instrument preloaded into the real program by the benchmarks under bench/: start-up to
# the first paint, the UI thread's stretches without events and the busy window's repaints.
add_library(uiprobe SHARED ${CMAKE_SOURCE_DIR}/tests/frontend/uiprobe.cpp)
target_link_libraries(uiprobe PRIVATE Qt6::Widgets)
set_target_properties(uiprobe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/uiprobe)
# The probe still finds the main window's first paint (one start, offscreen; no time is judged).
add_test(NAME FolioverterWindow.StartupProbeSeesTheFirstPaint
  COMMAND ${CMAKE_SOURCE_DIR}/bench/window_startup.sh ${CMAKE_BINARY_DIR} 1)
set_tests_properties(FolioverterWindow.StartupProbeSeesTheFirstPaint PROPERTIES TIMEOUT 60
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")
add_dependencies(frontend_tests uiprobe)
