// Where the tool's messages go. Standard output carries the legacy console
// text only (LEGACY_TEXTS.md), which scripts read; every other message
// (reasons, warnings, what became of the files) goes to standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace dunmarsh {

class Console {
 public:
  virtual ~Console() = default;

  // Writes the bytes as they are; no code page conversion.
  virtual void write(const char* text, size_t length) = 0;
  void write(const char* text) { write(text, std::strlen(text)); }
  void write(const std::string& text) { write(text.data(), text.size()); }

  // End of line: a line feed, then a flush of the stream.
  virtual void endLine() = 0;

  // End of one line of a long run of them (one per entry): a terminal sees
  // it at once, as with endLine, but redirected output holds it until the
  // next endLine, a full buffer or the process's end, so that thousands of
  // such lines cost a few writes instead of one each. The bytes are the
  // same either way.
  virtual void endItem() { endLine(); }

  // Text that end of line does not close (a progress line ending in a
  // carriage return) must reach a terminal as it is written. Redirected
  // output stays buffered until the next end of line or the process's end.
  virtual void showNow() = 0;

  // Writes `text` and ends the line. The C string form allocates nothing,
  // so a fixed text is written even when memory has run out.
  void line(const char* text) {
    write(text);
    endLine();
  }
  void line(const std::string& text) {
    write(text);
    endLine();
  }

  // Writes `text` and ends it as one line of many (endItem).
  void item(const std::string& text) {
    write(text);
    endItem();
  }
};

// `n` as a message gives a count, a comma between each three digits:
// "9,977".
std::string countText(uint64_t n);

// An argument as it is typed at a console, for a command a message shows:
// in double quotes when it is empty or holds a space or a tab.
std::string typedArgument(const std::string& arg);

// Standard output, in text mode on Windows (each line feed goes out as CR LF).
Console& standardOutput();

// Standard error, in text mode on Windows as standard output is. Every line
// is flushed as it ends, and text that no line end closes is flushed by
// showNow: a message reaches the console before the next step runs.
Console& standardError();

}  // namespace dunmarsh
