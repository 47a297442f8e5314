// A small Windows program for tests/wine/route_test, which runs it the way
// ctest runs every Windows test program (cmake/toolchains/wine-run): it
// shows what the program gets from there. It writes each argument on a line
// of standard output, then standard input's bytes; writes its current
// directory to standard error; makes "written.txt" there; runs a few
// threads, each checking its own thread-local value while the others run
// (the 32-bit loader under qemu-i386 once gave them all one); and exits 7.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows_api.h"

namespace {

thread_local int ownNumber = -1;

// True when every round saw this thread's own value, though the other
// threads set theirs and yielded meanwhile.
bool keepsOwnValue(int number) {
  ownNumber = number;
  for (int round = 0; round < 200; ++round) {
    Sleep(round % 20 == 0 ? 1 : 0);
    if (ownNumber != number) return false;
  }
  return true;
}

bool threadsKeepTheirValues() {
  constexpr int kThreads = 8;
  std::vector<char> kept(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&kept, i] { kept[i] = keepsOwnValue(i); });
  for (std::thread& thread : threads) thread.join();
  for (char each : kept)
    if (!each) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Bytes as they are: the test compares them exactly.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  for (int i = 1; i < argc; ++i) std::printf("%s\n", argv[i]);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
    std::fwrite(buffer, 1, got, stdout);

  char directory[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, directory);
  std::fprintf(stderr, "%s\n", std::string(directory, length).c_str());
  if (FILE* file = std::fopen("written.txt", "wb")) {
    std::fputs("written by the probe", file);
    std::fclose(file);
  }
  if (!threadsKeepTheirValues()) {
    std::fputs("a thread saw another thread's value\n", stderr);
    return 1;
  }
  return 7;
}
