// What every route of the server shares: the module's table, the sessions,
// the login throttle, the login and membership checks and the history.
// Lives as long as the server.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "history/outside_watch.h"
#include "platform/zevo_web_api.h"
#include "server/login/decoy_prompts.h"
#include "server/login/login_dialog.h"
#include "server/login/login_flow.h"
#include "server/login/login_steps.h"
#include "server/login/account_cache.h"
#include "server/login/session_check.h"
#include "server/login/session_store.h"
#include "server/routes/page_folder.h"
#include "server/snapshot/get_snapshots.h"
#include "server/tokens/bearer_tokens.h"

namespace zevo::server {

struct ServerContext {
  std::vector<ZEVO::APITableRow> rows;  // the module's table, read once at start
  SessionStore& sessions;
  LoginThrottle& throttle;
  LoginSlots& loginSlots;  // logins checked at once
  RefusalSummary& refusals;  // which refused logins have a line of their own
  KnownLogins& knownLogins;  // where each user logged in lately
  AccountCache& accounts;  // each session's account, checked at every request
  LoginCheck checkLogin;
  std::chrono::milliseconds loginRefusalTime;  // every checked refusal takes this long
  const PageFolder& page;
  bool tls = false;  // cookies are then marked Secure
  bool loopback = false;  // listening on a loopback address: /metrics needs no token
  std::vector<std::string> modulePaths;  // the modules loaded, for the preview's child
  std::string previewProgram;  // the program a preview runs in (`zevo-api preview`)
  history::HistoryStore history;  // the appliance's history and its fault log
  GetSnapshots* snapshots = nullptr;  // gets answered from memory; null: none
  history::OutsideWatch* outside = nullptr;  // changes made outside, looked for after each get
  // Logins whose PAM stack asks more than the password, relayed step by
  // step; without startDialog every login is checked by checkLogin alone.
  DialogStart startDialog{};
  LoginSteps* loginSteps = nullptr;
  // What a login refused at its first step is asked instead, when the PAM
  // stack may ask more (so that no prompt tells which names exist); null:
  // every such login is refused at once.
  DecoyPrompts* decoys = nullptr;
  // Bearer tokens for automation, and the throttle of wrong ones by
  // address (apart from the logins'); null: no token is taken.
  BearerTokens* tokens = nullptr;
  LoginThrottle* tokenThrottle = nullptr;
};

}  // namespace zevo::server
