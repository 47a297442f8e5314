// Refused: fileio/ is below archive/.
#include "archive/records.h"
