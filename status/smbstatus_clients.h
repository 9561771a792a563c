// The connected clients as Samba's `smbstatus --json` tells them: sessions
// (who, from where, which protocol, whether encrypted and signed), the
// shares they use and the files they hold open.
#pragma once

#include <json/value.h>

#include <chrono>
#include <string>

namespace zevo::status {

// `text`, the output of `smbstatus --json`, as
//   {"known":true,"sessions":[{"id","user","group","address","machine",
//     "protocol","encryption","signing","shares":[...],"open_files":N}],
//    "shares":[{"share","session","address","connected_at"}],
//    "open_files":[{"path","share_path","name","sessions":[...]}],
//    "session_count":N,"open_file_count":M}
// False with `*error` when the text is not smbstatus's JSON.
bool ParseSmbstatus(const std::string& text, Json::Value* clients, std::string* error);

// Runs `program --json` for at most `limit` and parses what it says. When it
// cannot answer (missing, hanging, failing, unreadable output) the answer is
// {"known":false,"reason":"..."}.
Json::Value AskSmbstatus(const std::string& program, std::chrono::milliseconds limit);

// {"known":false,"reason":REASON}.
Json::Value UnknownClients(const std::string& reason);

}  // namespace zevo::status
