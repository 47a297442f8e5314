// Refused: rebuild/ is below dunpak/.
#include "dunpak/command_line.h"
#include "rebuild/rebuild.h"
