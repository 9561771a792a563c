// GET /api/tokens and POST /api/tokens/{name}/revoke: the logged-in user's
// tokens for automation, as the page lists them (never a token itself nor
// its digest), and their revocation. Tokens are made with `zevo-api token
// create` alone, so that a token is shown once, on the appliance's console.
#include "base/server_log.h"
#include "server/http/json_reply.h"
#include "server/routes/api_pipeline.h"
#include "server/routes/route_groups.h"
#include "server/tokens/token_file.h"

namespace zevo::server {
namespace {

constexpr char kRevokePattern[] = R"(/api/tokens/([^/]+)/revoke)";

Json::Value Described(const ApiToken& token) {
  Json::Value entry(Json::objectValue);
  entry["name"] = token.name;
  entry["user"] = token.user;
  entry["created"] = static_cast<Json::Int64>(token.created);
  entry["expires"] = token.expires == 0 ? Json::Value() : Json::Value(static_cast<Json::Int64>(token.expires));
  entry["last_used"] =
      token.lastUsed == 0 ? Json::Value() : Json::Value(static_cast<Json::Int64>(token.lastUsed));
  return entry;
}

void List(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  if (context.tokens == nullptr) return Refuse(res, 404, "no tokens on this server");
  Json::Value tokens(Json::arrayValue);
  for (const ApiToken& token : context.tokens->Of(request.user)) tokens.append(Described(token));
  Json::Value data(Json::objectValue);
  data["tokens"] = tokens;
  SendSuccess(res, data);
}

void Revoke(ServerContext& context, const ApiRequest& request, HttpResponse& res) {
  const std::string name = request.http.matches[1];
  if (context.tokens == nullptr) return Refuse(res, 404, "no tokens on this server");
  if (!ValidTokenName(name)) return Refuse(res, 404, "no token " + name);
  std::string error;
  if (!context.tokens->Revoke(request.user, name, &error)) {
    return Refuse(res, error == "no token " + name ? 404 : 500, error);
  }
  base::LogServer("token " + name + " of " + request.user + " revoked from " + request.address);
  SendSuccess(res);
}

}  // namespace

void AddTokenRoutes(Router& server, ServerContext& context) {
  AddRows(server, context, {
      {"GET", "/api/tokens", Access::kAdministrator, WithContext(context, List)},
      {"POST", kRevokePattern, Access::kAdministrator, WithContext(context, Revoke)},
  });
}

}  // namespace zevo::server
