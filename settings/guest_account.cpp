// The local account "guest" given an empty password that never expires.
#include "common/log.h"
#include "module/smb_service_handler.h"
#include "settings/event_codes.h"

namespace {

constexpr char kGuest[] = "guest";
constexpr int kNeverExpires = -1;
constexpr char kEmptyPassword[] = "";

// The handles of one run; whatever they hold is released by the caller.
struct GuestHandles {
  ZEVOUSER* user = nullptr;
  VLIBCMRESULT* results = nullptr;
  VLIBUSERSHADOW* shadow = nullptr;
};

// Loads, changes and stores the account; stops at the first failure with its
// line in the system log.
bool StoreGuestWithoutPassword(GuestHandles& handles) {
  if (ZEVOUserGet(kGuest, &handles.user) < 0) {
    SMB_LOG(smb::line::kLoadUser, "%s:%d Failed to load user [%s]", kGuest);
    return false;
  }
  handles.results = VLIBCMResultAlloc();
  if (handles.results == nullptr) {
    SMB_LOG(smb::line::kAllocResult, "%s:%d Failed to allocate mresult");
    return false;
  }
  if (VLIBUserShadowAlloc(&handles.shadow, 1) < 0) {
    SMB_LOG(smb::line::kAllocShadow, "%s:%d Failed to allocate user shadow");
    return false;
  }
  if (VLIBUserShadowExpiryDaySet(handles.shadow, kNeverExpires) < 0) {
    SMB_LOG(smb::line::kSetNotExpired, "%s:%d Failed to set not expired");
    return false;
  }
  if (VLIBUserShadowPasswordSet(handles.shadow, kEmptyPassword) < 0) {
    SMB_LOG(smb::line::kSetPassword, "%s:%d Failed to set empty password");
    return false;
  }
  if (ZEVOLocalAccountUserSetOne(kGuest, handles.user, handles.shadow, &handles.results) < 0) {
    SMB_LOG(smb::line::kSetUser, "%s:%d Failed to set user [%s]", kGuest);
    return false;
  }
  return true;
}

}  // namespace

bool SMBServiceHandler::EnableGuestWithNoPasswd() {
  GuestHandles handles;
  const bool stored = StoreGuestWithoutPassword(handles);
  // The event log hears of the change only once the account is stored.
  if (stored) {
    smb::event::Write(smb::event::kGuestPasswordCleared, kGuest);
    smb::event::Write(smb::event::kGuestAccountStored, kGuest);
  }
  ZEVOUserFree(handles.user);
  VLIBUserShadowFree(handles.shadow);
  VLIBCMResultFree(handles.results);
  return stored;
}
