// Refused: app/ and dunpak/ are two programs side by side.
#include "dunpak/command_line.h"
