// Placeholder until this step is built.
#include "smb_service_handler.h"

extern "C" const ZEVO::APITableRow gTable[] = {{nullptr, 0, nullptr, nullptr}};
extern "C" const ZEVO::APITableRow* GetAPITable() { return gTable; }
