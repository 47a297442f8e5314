#include "platform/console.h"

#include <cstdio>
#include <cstring>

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

// Standard output. Whether it is a terminal is asked once. A terminal gets
// each line as it ends. Anything else (a file, a pipe, the null device)
// gets the text in blocks: the C library's stream may ask the system about
// the handle on every call (under wine, dozens of requests per line), so
// lines are gathered here and handed over a block at a time. The bytes are
// the same either way.
class StandardOutput : public Console {
 public:
  StandardOutput() : terminal_(DUNMARSH_ISATTY(DUNMARSH_FILENO(stdout)) != 0) {}
  ~StandardOutput() override { handOver(); }

  void write(const char* text, size_t length) override {
    if (terminal_) {
      std::fwrite(text, 1, length, stdout);
      return;
    }
    if (length > sizeof held_ - heldLength_) {
      handOver();
      if (length >= sizeof held_) {
        std::fwrite(text, 1, length, stdout);
        return;
      }
    }
    std::memcpy(held_ + heldLength_, text, length);
    heldLength_ += length;
  }

  void endLine() override {
    write("\n", 1);
    handOver();
    std::fflush(stdout);
  }

  void endItem() override {
    write("\n", 1);
    if (terminal_) std::fflush(stdout);
  }

  void showNow() override {
    if (terminal_) std::fflush(stdout);
  }

  // Everything written so far out to the file, for standard error to
  // follow it.
  void flushHeld() {
    handOver();
    std::fflush(stdout);
  }

 private:
  // Gives the held text to the stream in one call. A fixed block, so that
  // a line still goes out when memory has run out.
  void handOver() {
    if (heldLength_ > 0) std::fwrite(held_, 1, heldLength_, stdout);
    heldLength_ = 0;
  }

  bool terminal_;
  char held_[64 * 1024];
  size_t heldLength_ = 0;
};

StandardOutput& theStandardOutput() {
  static StandardOutput console;
  return console;
}

// Unbuffered in effect: every line, and every item, is flushed at once.
// Standard output's held text goes first, so that where both streams reach
// one file or console (2>&1) the lines stand in the order they were
// written. Messages here are few: the extra flush costs nothing.
class StandardError : public Console {
 public:
  void write(const char* text, size_t length) override {
    theStandardOutput().flushHeld();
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

Console& standardOutput() { return theStandardOutput(); }

std::string typedArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t") == std::string::npos) return arg;
  return "\"" + arg + "\"";
}

std::string countText(uint64_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace dunmarsh
