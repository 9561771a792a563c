// The shares module's API table: the host finds every entry function here.
#include "shares/module/entry_points.h"

namespace {
constexpr char kApi[] = "ZEVO.Core.FileServ.SMBShare";
}  // namespace

// One version, three methods; ended by the all-zero row.
extern "C" const ZEVO::APITableRow gTable[] = {
    {kApi, 1, "list", SMBShareList},
    {kApi, 1, "set", SMBShareSet},
    {kApi, 1, "remove", SMBShareRemove},
    {nullptr, 0, nullptr, nullptr},
};

extern "C" const ZEVO::APITableRow* GetAPITable() { return gTable; }
