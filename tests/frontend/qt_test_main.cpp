// The front end's tests run on Qt's headless platform with one application object for all of them.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// What fontconfig reads once and keeps for the process (the library's own binaries say the same).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
  // Leaks are looked for here, once every test is done, while the application and the threads Qt
  // started for itself still stand (instead of at exit, and only once). At exit Qt ends those threads
  // as the check runs, and a thread's data can then be unreachable for a moment: 152 bytes reported
  // now and then from inside Qt's core library, not a leak of ours.
  __lsan_do_leak_check();
#endif
  return result;
}
