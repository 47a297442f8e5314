#include "platform/console.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define DUNMARSH_ISATTY _isatty
#define DUNMARSH_FILENO _fileno
#else
#include <unistd.h>
#define DUNMARSH_ISATTY isatty
#define DUNMARSH_FILENO fileno
#endif

namespace dunmarsh {
namespace {

class StandardOutput : public Console {
 public:
  StandardOutput() : terminal_(DUNMARSH_ISATTY(DUNMARSH_FILENO(stdout)) != 0) {}

  void write(const char* text, size_t length) override { std::fwrite(text, 1, length, stdout); }

  void endLine() override {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  void endItem() override {
    std::fputc('\n', stdout);
    if (terminal_) std::fflush(stdout);
  }

  void showNow() override {
    if (terminal_) std::fflush(stdout);
  }

 private:
  bool terminal_;
};

// Unbuffered in effect: every line, and every item, is flushed at once.
// Standard output's held text goes first, so that where both streams reach
// one file or console (2>&1) the lines stand in the order they were
// written. Messages here are few: the extra flush costs nothing.
class StandardError : public Console {
 public:
  void write(const char* text, size_t length) override {
    std::fflush(stdout);
    std::fwrite(text, 1, length, stderr);
  }

  void endLine() override {
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }

  void showNow() override { std::fflush(stderr); }
};

}  // namespace

Console& standardError() {
  static StandardError console;
  return console;
}

Console& standardOutput() {
  static StandardOutput console;
  return console;
}

}  // namespace dunmarsh
