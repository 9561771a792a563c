// The connected clients as Samba's `smbstatus --json` tells them, kept as
// plain records in the order the status shows them: sessions (who, from
// where, which protocol, whether encrypted and signed), the shares they use
// and the files they hold open. The status's JSON is written from these at
// the edge (clients_json.h), not built as a tree per record.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "status/smbstatus_reader.h"

namespace zevo::status {

struct ConnectedClients {
  bool known = false;
  std::string reason;  // why not, when not known

  // What the records below point into (held apart, so a move of the
  // whole keeps every view).
  std::unique_ptr<SmbstatusRecords> records;
  std::vector<const SessionRecord*> sessions;  // by id, byte by byte
  std::vector<const TconRecord*> shares;       // by id
  std::vector<const OpenFileRecord*> files;    // by path

  // The shares each session uses, in share order: sessionShares from
  // firstShareOf[s] to firstShareOf[s + 1] (one more entry than sessions).
  std::vector<const TconRecord*> sessionShares;
  std::vector<size_t> firstShareOf;
  std::vector<size_t> openFileCount;  // files each session holds open

  // The sessions (indices into `sessions`) holding each file, the first
  // holder first: fileHolders from firstHolderOf[f] to firstHolderOf[f + 1].
  std::vector<size_t> fileHolders;
  std::vector<size_t> firstHolderOf;
};

// Clients that could not be told, for `reason`.
ConnectedClients UnknownConnectedClients(std::string reason);

// `text`, the output of `smbstatus --json`. False with `*error` when it is
// not smbstatus's JSON (`*clients` is then unknown).
bool ReadConnectedClients(const std::string& text, ConnectedClients* clients, std::string* error);

// Runs `program --json` for at most `limit` and reads what it says. When it
// cannot answer (missing, hanging, failing, unreadable output) the clients
// are unknown with the reason.
ConnectedClients AskConnectedClients(const std::string& program, std::chrono::milliseconds limit);

}  // namespace zevo::status
