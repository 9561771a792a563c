#include "status/smbstatus_reader.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/utf8.h"

namespace zevo::status {
namespace {

// Iterative: no nesting depth can overflow the stack. Invalid UTF-8 is
// refused rather than passed on to the page.
constexpr unsigned kParseFlags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;
// For a text known to be well-formed UTF-8, read in place: its strings are
// decoded into the records' copy of it and kept there, and no byte is
// checked twice. (RapidJSON 1.1.0's SSE2 string scan, RAPIDJSON_SSE2, stays
// off: it lets the raw control bytes 0x1A to 0x1F through in a string.)
constexpr unsigned kInPlaceFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag;

// What an object is, by where it stands. The "list" kinds hold records
// by name; the others hold the members below.
enum class Kind : uint8_t {
  kRoot,
  kSessions, kTcons, kFiles, kOpens,  // lists
  kSession, kEncryption, kSigning, kServerId, kTcon, kFile, kOpen,
};

bool IsList(Kind kind) {
  return kind == Kind::kSessions || kind == Kind::kTcons || kind == Kind::kFiles ||
         kind == Kind::kOpens;
}

// The strings a member's value is kept in, resolved against the records
// being read (only one of each kind is open at a time).
enum class Field : uint8_t {
  kNone,
  kUser, kGroup, kHostname, kMachine, kDialect,
  kEncryptionDegree, kEncryptionCipher, kSigningDegree, kSigningCipher,
  kPid, kUid,  // of the session or the open being read
  kService, kSessionId, kTconMachine, kConnectedAt,
  kServicePath, kFilename,
};

struct MemberRow {
  std::string_view name;
  Field field;  // where a string or integer value goes
  Kind child;   // what an object value is (kRoot: nothing kept)
};

// The members kept of each kind of object, ended by an empty name.
const MemberRow kRootMembers[] = {
    {"sessions", Field::kNone, Kind::kSessions},
    {"tcons", Field::kNone, Kind::kTcons},
    {"open_files", Field::kNone, Kind::kFiles},
    {{}, Field::kNone, Kind::kRoot},
};
const MemberRow kSessionMembers[] = {
    {"username", Field::kUser, Kind::kRoot},
    {"groupname", Field::kGroup, Kind::kRoot},
    {"hostname", Field::kHostname, Kind::kRoot},
    {"remote_machine", Field::kMachine, Kind::kRoot},
    {"session_dialect", Field::kDialect, Kind::kRoot},
    {"encryption", Field::kNone, Kind::kEncryption},
    {"signing", Field::kNone, Kind::kSigning},
    {"server_id", Field::kNone, Kind::kServerId},
    {"uid", Field::kUid, Kind::kRoot},
    {{}, Field::kNone, Kind::kRoot},
};
const MemberRow kEncryptionMembers[] = {
    {"degree", Field::kEncryptionDegree, Kind::kRoot},
    {"cipher", Field::kEncryptionCipher, Kind::kRoot},
    {{}, Field::kNone, Kind::kRoot},
};
const MemberRow kSigningMembers[] = {
    {"degree", Field::kSigningDegree, Kind::kRoot},
    {"cipher", Field::kSigningCipher, Kind::kRoot},
    {{}, Field::kNone, Kind::kRoot},
};
const MemberRow kServerIdMembers[] = {
    {"pid", Field::kPid, Kind::kRoot},
    {{}, Field::kNone, Kind::kRoot},
};
const MemberRow kTconMembers[] = {
    {"service", Field::kService, Kind::kRoot},
    {"session_id", Field::kSessionId, Kind::kRoot},
    {"machine", Field::kTconMachine, Kind::kRoot},
    {"connected_at", Field::kConnectedAt, Kind::kRoot},
    {{}, Field::kNone, Kind::kRoot},
};
const MemberRow kFileMembers[] = {
    {"service_path", Field::kServicePath, Kind::kRoot},
    {"filename", Field::kFilename, Kind::kRoot},
    {"opens", Field::kNone, Kind::kOpens},
    {{}, Field::kNone, Kind::kRoot},
};
const MemberRow kOpenMembers[] = {
    {"server_id", Field::kNone, Kind::kServerId},
    {"uid", Field::kUid, Kind::kRoot},
    {{}, Field::kNone, Kind::kRoot},
};

const MemberRow* MembersOf(Kind kind) {
  switch (kind) {
    case Kind::kRoot: return kRootMembers;
    case Kind::kSession: return kSessionMembers;
    case Kind::kEncryption: return kEncryptionMembers;
    case Kind::kSigning: return kSigningMembers;
    case Kind::kServerId: return kServerIdMembers;
    case Kind::kTcon: return kTconMembers;
    case Kind::kFile: return kFileMembers;
    case Kind::kOpen: return kOpenMembers;
    default: return nullptr;
  }
}

// One open object that is kept.
struct Frame {
  Kind kind;
  int8_t pending = -1;  // the row of the member whose value comes next
  uint16_t seen = 0;    // rows already met: only the first occurrence counts
};

// The reader's events, kept as records. Every event answers true: the
// parse always runs to the end, so a text is refused for the same reason
// whatever it holds.
class RecordsHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RecordsHandler> {
 public:
  // `inPlace`: the reader's strings stay where they are, in the records'
  // copy of the text; else they last only through the call that passes them.
  RecordsHandler(SmbstatusRecords* records, bool inPlace) : records_(records), inPlace_(inPlace) {}

  bool SectionsRead() const { return sections_ == 0b111; }

  bool Default() {  // null, true, false, a number that is not an integer
    if (ignoreDepth_ == 0) (void)PendingText();
    return true;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (ignoreDepth_ > 0) return true;
    if (std::string_view* out = PendingText()) *out = Stable(std::string_view(text, length));
    return true;
  }
  bool Int(int value) { return Integer(value); }
  bool Uint(unsigned value) { return Integer(value); }
  bool Int64(int64_t value) { return Integer(value); }
  bool Uint64(uint64_t value) { return Integer(value); }

  bool Key(const char* name, rapidjson::SizeType length, bool) {
    if (ignoreDepth_ > 0) return true;
    Frame& frame = frames_.back();
    if (IsList(frame.kind)) {
      if (inPlace_) {
        name_ = std::string_view(name, length);
      } else {
        nameCopy_.assign(name, length);
        name_ = nameCopy_;
      }
      return true;
    }
    frame.pending = -1;
    const std::string_view key(name, length);
    const MemberRow* rows = MembersOf(frame.kind);
    for (int row = 0; !rows[row].name.empty(); ++row) {
      if (key != rows[row].name) continue;
      const uint16_t bit = static_cast<uint16_t>(1u << row);
      if ((frame.seen & bit) == 0) {
        frame.seen |= bit;
        frame.pending = static_cast<int8_t>(row);
      }
      break;
    }
    return true;
  }

  bool StartObject() {
    if (ignoreDepth_ > 0) {
      ++ignoreDepth_;
      return true;
    }
    if (frames_.empty()) {
      if (rootSeen_) {
        ++ignoreDepth_;  // a second value: the parse refuses it
      } else {
        rootSeen_ = true;
        frames_.push_back({Kind::kRoot});
      }
      return true;
    }
    Frame& parent = frames_.back();
    Kind child = Kind::kRoot;
    if (IsList(parent.kind)) {
      child = OpenRecord(parent.kind);
    } else if (parent.pending >= 0) {
      const MemberRow& row = MembersOf(parent.kind)[parent.pending];
      child = row.child;
      if (parent.kind == Kind::kRoot) sections_ |= 1u << parent.pending;
    }
    parent.pending = -1;
    if (child == Kind::kRoot) {
      ++ignoreDepth_;
    } else {
      frames_.push_back({child});
    }
    return true;
  }

  bool EndObject(rapidjson::SizeType) {
    if (ignoreDepth_ > 0) {
      --ignoreDepth_;
      return true;
    }
    const Kind kind = frames_.back().kind;
    frames_.pop_back();
    if (kind == Kind::kSession) {
      records_->sessions.back().holder = Holder();
    } else if (kind == Kind::kOpen) {
      AddHolder(Holder());
    }
    return true;
  }

  bool StartArray() {
    if (ignoreDepth_ == 0) {
      rootSeen_ = true;
      if (!frames_.empty()) (void)PendingText();
    }
    ++ignoreDepth_;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --ignoreDepth_;
    return true;
  }

 private:
  template <typename Number>
  bool Integer(Number value) {
    if (ignoreDepth_ == 0) {
      if (std::string_view* out = PendingText()) {
        *out = Keep(std::to_string(value));
      }
    }
    return true;
  }

  // A string as the reader passed it, kept for as long as the records.
  std::string_view Stable(std::string_view text) { return inPlace_ ? text : Keep(text); }

  // A copy of `text` in the records' own room (reserved for the whole text
  // when reading from a copy; in place, that room is the text itself).
  std::string_view Keep(std::string_view text) {
    std::string& kept = records_->kept;
    if (inPlace_ || kept.size() + text.size() > kept.capacity()) {
      return records_->overflow.emplace_back(text);
    }
    const size_t at = kept.size();
    kept.append(text);
    return std::string_view(kept).substr(at);
  }

  std::string Holder() const {
    std::string holder;
    holder.reserve(pid_.size() + 1 + uid_.size());
    holder.append(pid_).append(1, '/').append(uid_);
    return holder;
  }

  void AddHolder(std::string holder) {
    records_->holders.push_back(std::move(holder));
    ++records_->files.back().holderCount;
  }

  // Where the value that comes now is kept, or null; a member of "opens"
  // that is not an object still counts as an open of no one known.
  std::string_view* PendingText() {
    if (frames_.empty()) return nullptr;  // a root that is no object
    Frame& frame = frames_.back();
    if (frame.kind == Kind::kOpens) {
      AddHolder("/");
      return nullptr;
    }
    if (IsList(frame.kind) || frame.pending < 0) return nullptr;
    const Field field = MembersOf(frame.kind)[frame.pending].field;
    frame.pending = -1;
    return FieldText(field);
  }

  Kind OpenRecord(Kind list) {
    pid_ = uid_ = std::string_view();
    switch (list) {
      case Kind::kSessions:
        records_->sessions.emplace_back().id = Stable(name_);
        return Kind::kSession;
      case Kind::kTcons:
        records_->tcons.emplace_back().id = Stable(name_);
        return Kind::kTcon;
      case Kind::kFiles: {
        OpenFileRecord& file = records_->files.emplace_back();
        file.path = Stable(name_);
        file.firstHolder = records_->holders.size();
        return Kind::kFile;
      }
      default:
        return Kind::kOpen;
    }
  }

  std::string_view* FieldText(Field field) {
    SessionRecord* session = records_->sessions.empty() ? nullptr : &records_->sessions.back();
    TconRecord* tcon = records_->tcons.empty() ? nullptr : &records_->tcons.back();
    OpenFileRecord* file = records_->files.empty() ? nullptr : &records_->files.back();
    switch (field) {
      case Field::kNone: return nullptr;
      case Field::kUser: return &session->user;
      case Field::kGroup: return &session->group;
      case Field::kHostname: return &session->hostname;
      case Field::kMachine: return &session->machine;
      case Field::kDialect: return &session->dialect;
      case Field::kEncryptionDegree: return &session->encryptionDegree;
      case Field::kEncryptionCipher: return &session->encryptionCipher;
      case Field::kSigningDegree: return &session->signingDegree;
      case Field::kSigningCipher: return &session->signingCipher;
      case Field::kPid: return &pid_;
      case Field::kUid: return &uid_;
      case Field::kService: return &tcon->service;
      case Field::kSessionId: return &tcon->sessionId;
      case Field::kTconMachine: return &tcon->machine;
      case Field::kConnectedAt: return &tcon->connectedAt;
      case Field::kServicePath: return &file->servicePath;
      case Field::kFilename: return &file->filename;
    }
    return nullptr;
  }

  SmbstatusRecords* records_;
  const bool inPlace_;
  std::vector<Frame> frames_;
  size_t ignoreDepth_ = 0;   // depth inside a value nothing is kept of
  bool rootSeen_ = false;
  unsigned sections_ = 0;    // bit per root row whose first value was an object
  std::string_view name_;       // the last member name met in a list
  std::string nameCopy_;        // its copy, when not reading in place
  std::string_view pid_, uid_;  // of the session or open being read
};

// Whether reading in place and unchecked meets every byte as the checked
// read would: well-formed UTF-8, no NUL byte (which the checked read takes
// as the end, as the in-place one does its copy's end) and no byte order
// mark (which the checked read skips).
bool ReadableInPlace(const std::string& text) {
  return text.compare(0, 3, "\xEF\xBB\xBF") != 0 &&
         std::memchr(text.data(), '\0', text.size()) == nullptr && base::IsValidUtf8(text);
}

bool ReadInPlace(const std::string& text, SmbstatusRecords* records) {
  *records = SmbstatusRecords();
  records->kept = text;
  RecordsHandler handler(records, true);
  rapidjson::InsituStringStream input(records->kept.data());
  rapidjson::Reader reader;
  return !reader.Parse<kInPlaceFlags>(input, handler).IsError() && handler.SectionsRead();
}

}  // namespace

bool ReadSmbstatus(const std::string& text, SmbstatusRecords* records, std::string* error) {
  // The in-place read accepts exactly what the checked one does; when it
  // refuses, the checked one says why, in the same words whatever the text.
  if (ReadableInPlace(text) && ReadInPlace(text, records)) return true;
  *records = SmbstatusRecords();
  records->kept.reserve(text.size());
  RecordsHandler handler(records, false);
  rapidjson::MemoryStream memory(text.data(), text.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = reader.Parse<kParseFlags>(input, handler);
  if (parsed.IsError()) {
    *error = std::string("its output is not JSON: ") + rapidjson::GetParseError_En(parsed.Code()) +
             " (at byte " + std::to_string(parsed.Offset() + 1) + ")";
    return false;
  }
  if (!handler.SectionsRead()) {
    *error = "its output lacks the sessions, tcons or open_files objects";
    return false;
  }
  return true;
}

}  // namespace zevo::status
