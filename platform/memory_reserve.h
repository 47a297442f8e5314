// The out-of-memory boundary both programs share: memory held from the
// start and given back the moment an allocation fails, so that the
// std::bad_alloc which reports it, and the clean-up and the message after
// it, find room. Without it a run at the very edge of its memory limit
// could not even allocate the exception and would abort. main catches
// std::bad_alloc; the layers below let it pass (fileio/block.h).
#pragma once

namespace dunmarsh {

// Called once at the start of main. False when even the reserve cannot be
// had: too little memory even to say so.
bool holdMemoryReserve();

}  // namespace dunmarsh
