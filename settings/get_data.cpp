// Placeholder until this step is built.
#include "smb_service_handler.h"


