// smbstatus's JSON read in one pass, without a tree: only the members the
// status shows are kept, each record as a few strings. An answer of 10,000
// sessions is some 5.5 MB; a tree of it costs more than everything after.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace zevo::status {

// The texts are views into SmbstatusRecords' own storage. The first
// occurrence of each member counts, as a lookup by name in the object would
// find it: a string as it is, an integer as its decimal digits, anything
// else (and a missing member) as "".
struct SessionRecord {
  std::string_view id;  // the member's name in "sessions"
  std::string_view user, group, hostname, machine, dialect;
  std::string_view encryptionDegree, encryptionCipher;
  std::string_view signingDegree, signingCipher;
  std::string holder;  // "PID/UID": server_id.pid, "/", uid
};

struct TconRecord {
  std::string_view id;  // the member's name in "tcons"
  std::string_view service, sessionId, machine, connectedAt;
};

struct OpenFileRecord {
  std::string_view path;  // the member's name in "open_files"
  std::string_view servicePath, filename;
  // Its opens: SmbstatusRecords::holders from firstHolder on.
  size_t firstHolder = 0;
  size_t holderCount = 0;
};

// The object members of "sessions", "tcons" and "open_files" in the text's
// order (members whose values are not objects are skipped).
struct SmbstatusRecords {
  std::vector<SessionRecord> sessions;
  std::vector<TconRecord> tcons;
  std::vector<OpenFileRecord> files;
  // Each member of every file's "opens", in the text's order, as "PID/UID"
  // ("/" for a member that is not an object).
  std::vector<std::string> holders;

  // What the views point into: the strings kept, decoded, and the integers
  // written out, one after the other. What is kept of a text is never
  // longer than the text, so with that room reserved nothing moves (and
  // should that ever fail, the rest goes to `overflow`, which never moves
  // what it holds either).
  std::string kept;
  std::deque<std::string> overflow;
};

// Reads `text`. False with `*error` when it is not JSON (RapidJSON's
// reason and the byte it stopped at, counted from 1; invalid UTF-8 and
// text after the value are refused), or when the three members are not
// all objects.
bool ReadSmbstatus(const std::string& text, SmbstatusRecords* records, std::string* error);

}  // namespace zevo::status
