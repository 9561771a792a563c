// The module's API table: the host finds every entry function here.
#include "module/smb_service_handler.h"

namespace {
constexpr char kApi[] = "ZEVO.Core.FileServ.SMB";
}  // namespace

// get and set of each version, then clean_cache of each version, all three
// served by one function; ended by the all-zero row.
extern "C" const ZEVO::APITableRow gTable[] = {
    {kApi, 1, "get", SMBGet},
    {kApi, 1, "set", SMBSet},
    {kApi, 2, "get", SMBGet2},
    {kApi, 2, "set", SMBSet2},
    {kApi, 3, "get", SMBGet3},
    {kApi, 3, "set", SMBSet3},
    {kApi, 1, "clean_cache", SMBCleanCache},
    {kApi, 2, "clean_cache", SMBCleanCache},
    {kApi, 3, "clean_cache", SMBCleanCache},
    {nullptr, 0, nullptr, nullptr},
};

extern "C" const ZEVO::APITableRow* GetAPITable() { return gTable; }
