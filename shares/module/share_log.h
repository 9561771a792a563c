// The one way the shares module writes to the system log, and the fixed
// line number of each of its messages. Operators and their tools match on
// the numbers, so a message keeps its number for good.
#pragma once

#include <syslog.h>

namespace shares {

// First field of every line: the module's name.
inline constexpr char kModuleName[] = "ZEVO.Core.FileServ.SMBShare";

namespace line {
// A refused request: "FIELD: REASON".
constexpr int kRefused = 101;
// The parameters of a failed call, in compact JSON.
constexpr int kRequest = 102;
// A failure reported without a code recorded, or an exception in a call.
constexpr int kNoErrorSetup = 103;
constexpr int kInterrupted = 104;
// The system's side: each line ends with the system library's last error.
constexpr int kLockSettings = 201;
constexpr int kReadSmbConf = 202;
constexpr int kWriteSmbConf = 203;
constexpr int kServiceCannotAct = 204;
constexpr int kReloadSamba = 205;
constexpr int kCloseShare = 206;
}  // namespace line

}  // namespace shares

// Writes one line at priority error; `format` begins with "%s:%d ".
#define SHARE_LOG(line, format, ...) \
  syslog(LOG_ERR, format, ::shares::kModuleName, static_cast<int>(line), ##__VA_ARGS__)
