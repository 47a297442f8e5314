// Refused: pack/ is below dunpak/.
#include "dunpak/command_line.h"
#include "pack/archive_check.h"
