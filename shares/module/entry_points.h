// The shares module's public face: the API table and one entry function a
// method, the only symbols it exports (with module/exports.map).
#pragma once

#include "platform/zevo_web_api.h"

#define SHARE_EXPORT __attribute__((visibility("default")))
SHARE_EXPORT void SMBShareList(ZEVO::APIRequest* request, ZEVO::APIResponse* response);
SHARE_EXPORT void SMBShareSet(ZEVO::APIRequest* request, ZEVO::APIResponse* response);
SHARE_EXPORT void SMBShareRemove(ZEVO::APIRequest* request, ZEVO::APIResponse* response);

extern "C" SHARE_EXPORT const ZEVO::APITableRow gTable[];
extern "C" SHARE_EXPORT const ZEVO::APITableRow* GetAPITable();
