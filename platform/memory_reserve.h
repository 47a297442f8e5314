// The out-of-memory boundary both programs share. Small allocations (names,
// messages, file objects) throw std::bad_alloc when memory runs out, and each
// program's main catches it, reports it and ends with its "no memory"
// status. At the very edge of a limit even the exception, the clean-up on
// the way up and the message need memory: a reserve held from the start is
// given back at the first failed allocation so that they find room.
#pragma once

namespace dunmarsh {

// Takes the reserve and installs the handler that gives it back (and then
// throws std::bad_alloc, as an allocation without a handler would). False
// when not even the reserve can be had: the program should end at once with
// its "no memory" status, saying nothing.
bool holdMemoryReserve();

}  // namespace dunmarsh
