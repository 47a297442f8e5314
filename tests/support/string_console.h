// A console that keeps what it is given, for tests that compare the whole
// output.
#pragma once

#include <string>

#include "platform/console.h"

namespace dunmarsh {

class StringConsole : public Console {
 public:
  void write(const char* text, size_t length) override { text_.append(text, length); }
  void endLine() override { text_ += '\n'; }
  void showNow() override {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace dunmarsh
