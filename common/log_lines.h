// The fixed line number that every system-log message of the module carries
// in its second field. Operators and their tools match on these numbers, so
// they never move with the source: each message has its own, for good.
#pragma once

namespace smb::line {

// Frame: reporting and the request line after a failed call.
constexpr int kNoErrorSetup = 1119;
constexpr int kGetRequest = 1145;
constexpr int kSetRequest = 1160;
// A get or set of a version the module has no settings row for: its table
// offers a version that nothing of the module knows how to read or write.
constexpr int kNoVersionRow = 1125;

// Reading the settings.
constexpr int kGetWorkgroup = 179;
constexpr int kGetWins = 188;
constexpr int kLoadAdvanced = 264;
// The lock that keeps a get from reading half of a set could not be taken.
constexpr int kLockSettingsForGet = 172;

// Validating a set request.
constexpr int kEnableSambaMissing = 980;
constexpr int kInvalidTypeV1 = 991;
constexpr int kInvalidTypeV2V3 = 1002;
constexpr int kWorkgroupEmpty = 1010;
constexpr int kInvalidAdvanced = 1017;
// The protocol range a set would leave is empty: its minimum above its
// maximum, so Samba would refuse every client.
constexpr int kEmptyProtocolRange = 1013;

// Applying the settings.
// The lock that serialises set calls could not be taken (its file cannot be
// opened, or an earlier call held it past the wait).
constexpr int kTakeSetLock = 456;
// The lock that keeps gets from reading half of this set could not be taken.
constexpr int kLockSettingsForSet = 458;
constexpr int kCallGetData = 462;
// A daemon the set would act on cannot be acted on (its unit masked, no
// room for its records): refused before anything is written.
constexpr int kServiceCannotAct = 466;
constexpr int kJoinedDomain = 470;
constexpr int kSetWorkgroup = 476;
constexpr int kSetWins = 487;
constexpr int kSetOplock = 650;
constexpr int kSetLocalMaster = 665;
constexpr int kEnableGuest = 678;
constexpr int kSetAdvanced = 686;
constexpr int kStartService = 696;
constexpr int kStopService = 702;
constexpr int kRestartNmbd = 711;
constexpr int kRestartWinbindd = 720;
constexpr int kRestartSamba = 729;
constexpr int kReloadSamba = 736;
constexpr int kReloadWinbindd = 742;

// Applying the protocol range.
constexpr int kSetMaxProtocolV1 = 513;
constexpr int kSetMaxProtocolV2 = 554;
constexpr int kProtocolNotInteger = 570;
constexpr int kMaxProtocolUnsupported = 613;
constexpr int kMinProtocolUnsupported = 617;
constexpr int kSetMaxProtocolV3 = 625;
constexpr int kSetMinProtocolV3 = 633;

// The guest account.
constexpr int kLoadUser = 1060;
constexpr int kAllocResult = 1065;
constexpr int kAllocShadow = 1070;
constexpr int kSetNotExpired = 1075;
constexpr int kSetPassword = 1079;
constexpr int kSetUser = 1084;

// Advanced options.
constexpr int kReadAdvancedHashAlloc = 281;
constexpr int kApplyAdvancedHashAlloc = 768;
constexpr int kEncryptNotInteger = 782;
constexpr int kEncryptUnsupported = 799;
constexpr int kSaveAdvanced = 935;
constexpr int kInvalidAdvancedType = 1042;
// A set turns on an option this Samba cannot do; the line names the key.
constexpr int kOptionUnavailable = 1046;
// Veto files switched on with no list, where the list is Samba's only switch.
constexpr int kVetoWithoutList = 1047;

// Cache cleaning.
constexpr int kPauseService = 1196;
// The winbindd cache link points to something that is not a regular file,
// which is left alone.
constexpr int kCacheTargetNotFile = 1205;
constexpr int kResumeService = 1217;

}  // namespace smb::line
