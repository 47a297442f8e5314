// Refused: a shipped tool never depends on the tests.
#include "tests/support/expected_rebuild.h"
