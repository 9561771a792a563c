// The connected clients (connected_clients.h) as a JSON value
// (clients_json.h), for readers that look at a few of its members.
#pragma once

#include <json/value.h>

#include <chrono>
#include <string>

namespace zevo::status {

// `text`, the output of `smbstatus --json`, as the status's clients.
// False with `*error` when the text is not smbstatus's JSON.
bool ParseSmbstatus(const std::string& text, Json::Value* clients, std::string* error);

// Runs `program --json` for at most `limit` and parses what it says. When it
// cannot answer (missing, hanging, failing, unreadable output) the answer is
// {"known":false,"reason":"..."}.
Json::Value AskSmbstatus(const std::string& program, std::chrono::milliseconds limit);

// {"known":false,"reason":REASON}.
Json::Value UnknownClients(const std::string& reason);

}  // namespace zevo::status
