// Allowed: fileio/ sits on platform/.
#include "fileio/pack_file.h"
#include "platform/disk.h"
