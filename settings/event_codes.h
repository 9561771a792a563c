// Event-log codes that a set call writes, and the one way they are written.
//
// The texts the event log shows for these codes belong to the platform; the
// module passes only the code and the texts named with each call.
#pragma once

#include "platform/zevo_system_library.h"

namespace smb::event {

// Basic settings.
constexpr unsigned int kWorkgroupChanged = 0x11800506;  // text: the new name
constexpr unsigned int kWinsCleared = 0x11800501;       // the WINS server was set to ""
constexpr unsigned int kWinsSetOverDhcp = 0x11800502;   // /etc/zevoinfo.conf "wins" is "dhcp"
constexpr unsigned int kWinsSet = 0x11800503;           // text: the new server
// A setting switched on or off ("Support SMB2", "Local Master Browser") and
// the protocol range written. Opportunistic locks pair the two the other way
// round: switching them off is kSettingOn.
constexpr unsigned int kSettingOn = 0x11800508;
constexpr unsigned int kSettingOff = 0x11800509;

// The guest account given an empty, non-expiring password, in this order.
constexpr unsigned int kGuestPasswordCleared = 0x11800E0A;
constexpr unsigned int kGuestAccountStored = 0x11800E03;

// The event log's two leading selectors, passed unchanged on every entry.
constexpr int kSelector1 = 2;
constexpr int kSelector2 = 1;

// Appends one entry whose first text is `text`. An entry that cannot be
// written fails nothing, so the result is deliberately not looked at.
inline void Write(unsigned int code, const char* text) {
  (void)ZEVOLogSet1(kSelector1, kSelector2, code, text, "", "", "");
}

}  // namespace smb::event
