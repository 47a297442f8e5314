// Runs the tool in a directory as a child process and, when asked, kills it
// with SIGKILL at a chosen moment: a delay after the start, after a given
// text first appears on its standard output, or after a given file in its
// directory is closed from writing. Linux only.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace dunmarsh {

struct KillPlan {
  enum class From { kStart, kOutputText, kFileClosed };

  bool kill = false;
  From from = From::kStart;
  // The text for kOutputText; a file name in the child's directory for
  // kFileClosed. A child in which it never happens is left to end by
  // itself.
  std::string anchor;
  std::chrono::nanoseconds delay{0};
};

struct ChildEnd {
  bool killed = false;                   // ended by the SIGKILL sent here
  int exitStatus = -1;                   // when it ended by itself
  std::string output;                    // all it wrote to standard output
  std::chrono::nanoseconds duration{0};  // start to end
  bool anchorSeen = false;
  std::chrono::nanoseconds afterAnchor{0};  // anchor to end
};

// `program` is run with `args` (argv[1] on) and `dir` as its current
// directory; standard error is left as it is.
ChildEnd runChild(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const KillPlan& plan = KillPlan());

}  // namespace dunmarsh
