// The connected clients as the status shows them:
//   {"known":true,"open_file_count":M,"open_files":[{"name","path",
//    "share_path","sessions":[...]}],"session_count":N,"sessions":[{"address",
//    "encryption","group","id","machine","open_files","protocol","shares":[...],
//    "signing","user"}],"shares":[{"address","connected_at","session","share"}]}
// or {"known":false,"reason":"..."}.
#pragma once

#include <string>

#include "status/connected_clients.h"

namespace zevo::status {

// The clients as one line of compact JSON, byte for byte as the reply's
// writer (dispatch::CompactJson) writes ClientsTree of them (clients_tree.h),
// written straight from the records: an answer of 10,000 sessions would be
// some 400,000 allocations as a tree.
std::string ClientsJson(const ConnectedClients& clients);

}  // namespace zevo::status
