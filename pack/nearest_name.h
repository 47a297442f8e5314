// The entry name nearest to the name of a file that replaced nothing, for
// the report of unused files: one that differs only in case, else one a
// character or two away.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dunmarsh {

class NearestNames {
 public:
  // Searches `asked`, the names entries formed in the order they were
  // asked for (held, not copied: it must outlive this), for `lookups`
  // names. Where that many searches would take too many comparisons (tens
  // of thousands of each), only names differing in case are found.
  NearestNames(const std::vector<std::string>& asked, size_t lookups);

  // The asked name nearest to `name`, or empty when none is near. Ties go
  // to the name asked first.
  std::string nearestTo(const std::string& name) const;

 private:
  std::unordered_map<std::string, const std::string*> byFold_;       // folded -> first asked
  std::vector<std::pair<std::string, const std::string*>> inOrder_;  // each fold once
  bool searchAll_;
};

}  // namespace dunmarsh
