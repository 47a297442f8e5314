// Refused: the code never sees the tests.
#include "tests/support/scratch_dir.h"
