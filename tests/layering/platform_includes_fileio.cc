// Refused: platform/ is the bottom layer.
#include "fileio/pack_file.h"
