// Refused: a platform test tests the platform, not the replace step.
#include "rebuild/replace.h"
#include "tests/support/scratch_dir.h"
