// Refused: the folder of replacement files knows nothing of the run or its swap.
#include "rebuild/replace.h"
#include "source_folder/source_folder.h"
