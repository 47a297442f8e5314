// Refused: a platform test tests the platform, not the replace step.
#include "tests/support/scratch_dir.h"
#include "pack/replace.h"
