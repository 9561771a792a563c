// The numbers of the module's system-log lines that the page reacts to.
// The module keeps each number for good (common/log_lines.h, under the same
// names); tests/page/log_lines_test.py holds this table against it.

export const kLine = {
  // The request line itself, which says nothing of why.
  kGetRequest: 1145,
  kSetRequest: 1160,

  // Refusals that name no one value.
  kWorkgroupEmpty: 1010,
  kEmptyProtocolRange: 1013,
  kJoinedDomain: 470,

  // What failed while a set or a cache cleaning ran.
  kTakeSetLock: 456,
  kLockSettingsForSet: 458,
  kCallGetData: 462,
  kServiceCannotAct: 466,
  kSetWorkgroup: 476,
  kSetWins: 487,
  kSetMaxProtocolV1: 513,
  kSetMaxProtocolV2: 554,
  kSetMaxProtocolV3: 625,
  kSetMinProtocolV3: 633,
  kSetOplock: 650,
  kSetLocalMaster: 665,
  kEnableGuest: 678,
  kSetAdvanced: 686,
  kStartService: 696,
  kStopService: 702,
  kRestartNmbd: 711,
  kRestartWinbindd: 720,
  kRestartSamba: 729,
  kReloadSamba: 736,
  kReloadWinbindd: 742,
  kSaveAdvanced: 935,
  kPauseService: 1196,
  kCacheTargetNotFile: 1205,
  kResumeService: 1217,
};
