// What every route of the server shares: the module's table, the sessions,
// the login throttle, the login check and the history. Lives as long as the
// server.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "server/login/login_slots.h"
#include "server/login/login_throttle.h"
#include "server/routes/page_folder.h"
#include "server/login/pam_login.h"
#include "server/login/session_store.h"
#include "platform/zevo_web_api.h"

namespace zevo::server {

// Checks a user name and password; CheckLogin (PAM) in the real server.
using LoginCheck = std::function<LoginResult(const std::string& user, const std::string& password)>;

struct ServerContext {
  std::vector<ZEVO::APITableRow> rows;  // the module's table, read once at start
  SessionStore& sessions;
  LoginThrottle& throttle;
  LoginSlots& loginSlots;  // logins checked at once
  LoginCheck checkLogin;
  const PageFolder& page;
  bool tls = false;  // cookies are then marked Secure
  std::string modulePath;      // the module loaded, for the preview's child
  std::string previewProgram;  // the program a preview runs in (`zevo-api preview`)
  history::HistoryStore history;  // the appliance's history and its fault log
};

}  // namespace zevo::server
