// Refused: fileio/ is below pack/.
#include "pack/records.h"
