// Refused: dunpak/ has exit statuses of its own, not app/'s.
#include "app/exit_status.h"
