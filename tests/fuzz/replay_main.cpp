// A main for the fuzz targets without libFuzzer: runs each file named on the command line once and
// prints its time, so an input can be timed the way a release build runs it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(data.data(), data.size());
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f s %zu bytes %s\n", took.count(), data.size(), argv[i]);
  }
  return 0;
}
