// Refused: rebuild/ is below app/; it returns outcomes, app/ maps them to statuses.
#include "app/exit_status.h"
