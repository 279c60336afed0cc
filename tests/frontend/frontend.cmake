# The front end's tests: one program on Qt's headless platform, and the button gallery instrument.
file(GLOB FOLIO_FRONTEND_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/frontend/*_test.cpp)
add_executable(frontend_tests ${FOLIO_FRONTEND_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/frontend/qt_test_main.cpp)
target_link_libraries(frontend_tests PRIVATE folio_frontend Qt6::Test GTest::gtest GTest::gmock)
gtest_discover_tests(frontend_tests DISCOVERY_TIMEOUT 120
  PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

if(EXISTS ${CMAKE_SOURCE_DIR}/tests/frontend/buttongallery.cpp)
  add_executable(buttongallery ${CMAKE_SOURCE_DIR}/tests/frontend/buttongallery.cpp)
  target_link_libraries(buttongallery PRIVATE folio_frontend)
endif()
