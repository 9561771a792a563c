#include "status/smbstatus_clients.h"

#include "status/clients_tree.h"
#include "status/connected_clients.h"

namespace zevo::status {

bool ParseSmbstatus(const std::string& text, Json::Value* clients, std::string* error) {
  ConnectedClients read;
  if (!ReadConnectedClients(text, &read, error)) return false;
  *clients = ClientsTree(read);
  return true;
}

Json::Value AskSmbstatus(const std::string& program, std::chrono::milliseconds limit) {
  return ClientsTree(AskConnectedClients(program, limit));
}

Json::Value UnknownClients(const std::string& reason) {
  return ClientsTree(UnknownConnectedClients(reason));
}

}  // namespace zevo::status
