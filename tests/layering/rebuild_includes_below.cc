// Allowed: the rebuild sits on the folder, the format, fileio and platform.
#include "archive/archive_check.h"
#include "fileio/temp_file.h"
#include "rebuild/rebuild.h"
#include "source_folder/source_folder.h"
