#include "status/clients_json.h"

#include <string_view>

#include "base/utf8.h"
#include "dispatch/reply_line.h"
#include "status/clients_tree.h"
#include "status/session_fields.h"

namespace zevo::status {
namespace {

// How the reply's writer escapes a byte of a text: the six short forms,
// \u00XX for the other control bytes, every other byte as it is.
void AppendQuoted(std::string* out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->push_back('"');
  size_t plain = 0;  // the start of the bytes not yet appended
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out->append(text.data() + plain, at - plain);
    plain = at + 1;
    switch (byte) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\b': out->append("\\b"); break;
      case '\f': out->append("\\f"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        out->append("\\u00");
        out->push_back(kHex[byte >> 4]);
        out->push_back(kHex[byte & 0xF]);
    }
  }
  out->append(text.data() + plain, text.size() - plain);
  out->push_back('"');
}

// `,"name":` (without the comma for the first member).
void AppendName(std::string* out, const char* name, bool first = false) {
  if (!first) out->push_back(',');
  out->push_back('"');
  out->append(name);
  out->append("\":");
}

void AppendMember(std::string* out, const char* name, std::string_view text, bool first = false) {
  AppendName(out, name, first);
  AppendQuoted(out, text);
}

void AppendCount(std::string* out, const char* name, size_t count) {
  AppendName(out, name);
  out->append(std::to_string(count));
}

// The members of each object in the writer's order: by name, byte by byte.
void AppendFiles(std::string* out, const ConnectedClients& clients) {
  out->push_back('[');
  for (size_t f = 0; f < clients.files.size(); ++f) {
    const OpenFileRecord& file = *clients.files[f];
    if (f != 0) out->push_back(',');
    out->push_back('{');
    AppendMember(out, "name", file.filename, true);
    AppendMember(out, "path", file.path);
    AppendName(out, "sessions");
    out->push_back('[');
    for (size_t h = clients.firstHolderOf[f]; h < clients.firstHolderOf[f + 1]; ++h) {
      if (h != clients.firstHolderOf[f]) out->push_back(',');
      AppendQuoted(out, clients.sessions[clients.fileHolders[h]]->id);
    }
    out->push_back(']');
    AppendMember(out, "share_path", file.servicePath);
    out->push_back('}');
  }
  out->push_back(']');
}

void AppendSessions(std::string* out, const ConnectedClients& clients) {
  out->push_back('[');
  for (size_t s = 0; s < clients.sessions.size(); ++s) {
    const SessionRecord& session = *clients.sessions[s];
    if (s != 0) out->push_back(',');
    out->push_back('{');
    AppendMember(out, "address", AddressOf(session.hostname), true);
    AppendMember(out, "encryption",
                 Protection(session.encryptionDegree, session.encryptionCipher));
    AppendMember(out, "group", session.group);
    AppendMember(out, "id", session.id);
    AppendMember(out, "machine", session.machine);
    AppendCount(out, "open_files", clients.openFileCount[s]);
    AppendMember(out, "protocol", session.dialect);
    AppendName(out, "shares");
    out->push_back('[');
    for (size_t t = clients.firstShareOf[s]; t < clients.firstShareOf[s + 1]; ++t) {
      if (t != clients.firstShareOf[s]) out->push_back(',');
      AppendQuoted(out, clients.sessionShares[t]->service);
    }
    out->push_back(']');
    AppendMember(out, "signing", Protection(session.signingDegree, session.signingCipher));
    AppendMember(out, "user", session.user);
    out->push_back('}');
  }
  out->push_back(']');
}

void AppendShares(std::string* out, const ConnectedClients& clients) {
  out->push_back('[');
  for (size_t t = 0; t < clients.shares.size(); ++t) {
    const TconRecord& share = *clients.shares[t];
    if (t != 0) out->push_back(',');
    out->push_back('{');
    AppendMember(out, "address", share.machine, true);
    AppendMember(out, "connected_at", share.connectedAt);
    AppendMember(out, "session", share.sessionId);
    AppendMember(out, "share", share.service);
    out->push_back('}');
  }
  out->push_back(']');
}

// About what one record takes as text, so the line is seldom moved.
constexpr size_t kBytesPerRecord = 192;

}  // namespace

std::string ClientsJson(const ConnectedClients& clients) {
  // Unknown: two members, as the tree writes them.
  if (!clients.known) return dispatch::CompactJson(ClientsTree(clients));
  std::string out;
  out.reserve(128 + kBytesPerRecord * (clients.sessions.size() + clients.shares.size() +
                                       clients.files.size()));
  out.append("{\"known\":true");
  AppendCount(&out, "open_file_count", clients.files.size());
  AppendName(&out, "open_files");
  AppendFiles(&out, clients);
  AppendCount(&out, "session_count", clients.sessions.size());
  AppendName(&out, "sessions");
  AppendSessions(&out, clients);
  AppendName(&out, "shares");
  AppendShares(&out, clients);
  out.push_back('}');
  // The reader refuses malformed UTF-8, so this holds; the reply's writer
  // would mend it the same way if it did not.
  return base::IsValidUtf8(out) ? out : dispatch::WellFormedUtf8(out);
}

}  // namespace zevo::status
