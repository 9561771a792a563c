#include "server/tokens/token_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/errno_text.h"
#include "base/unique_fd.h"
#include "server/login/secret_file.h"

namespace zevo::server {
namespace {

constexpr mode_t kSecretMode = 0600;
constexpr size_t kMaxName = 64;

bool ParseLine(const std::string& line, ApiToken* token) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (fields.size() != 6 || !ValidTokenName(fields[0]) || fields[1].empty() ||
      fields[2].size() != 64) {
    return false;
  }
  try {
    *token = ApiToken{fields[0], fields[1], fields[2], std::stoll(fields[3]),
                      std::stoll(fields[4]), std::stoll(fields[5])};
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string LineOf(const ApiToken& token) {
  return token.name + '\t' + token.user + '\t' + token.digest + '\t' +
         std::to_string(token.created) + '\t' + std::to_string(token.expires) + '\t' +
         std::to_string(token.lastUsed) + '\n';
}

bool WriteTokens(const std::string& path, const std::vector<ApiToken>& tokens,
                 std::string* error) {
  std::string text;
  for (const ApiToken& token : tokens) text += LineOf(token);
  return WriteSecretFile(path, text, error);
}

}  // namespace

bool ValidTokenName(const std::string& name) {
  if (name.empty() || name.size() > kMaxName) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

bool ReadTokens(const std::string& path, std::vector<ApiToken>* tokens, std::string* error) {
  tokens->clear();
  std::ifstream in(path);
  if (!in) {
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) return true;
    *error = base::SystemError("cannot read " + path);
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    ApiToken token;
    if (ParseLine(line, &token)) {
      tokens->push_back(token);
    } else {
      *error = path + ": line " + std::to_string(number) + " is not a token's; skipped";
    }
  }
  return true;
}

bool ChangeTokens(const std::string& path,
                  const std::function<bool(std::vector<ApiToken>*)>& change, std::string* error) {
  const std::string folder = path.substr(0, path.rfind('/'));
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    *error = base::SystemError("cannot make " + folder);
    return false;
  }
  // Closing it releases the lock.
  const base::UniqueFd lock(
      open((path + ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kSecretMode));
  if (!lock.Valid() || flock(lock.Get(), LOCK_EX) != 0) {
    *error = base::SystemError("cannot lock " + path + ".lock");
    return false;
  }
  std::vector<ApiToken> tokens;
  std::string skipped;
  bool ok = ReadTokens(path, &tokens, &skipped);
  if (!ok) *error = skipped;
  if (ok && change(&tokens)) ok = WriteTokens(path, tokens, error);
  return ok;
}

}  // namespace zevo::server
