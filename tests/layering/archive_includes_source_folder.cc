// Refused: the archive format knows nothing of the folder of replacement files.
#include "archive/records.h"
#include "source_folder/source_folder.h"
