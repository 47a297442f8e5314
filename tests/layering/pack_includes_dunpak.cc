// Refused: pack/ is below dunpak/.
#include "pack/archive_check.h"
#include "dunpak/command_line.h"
