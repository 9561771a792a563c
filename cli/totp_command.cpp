// zevo-api [--root DIR] totp enroll|remove USER: the secret of USER's
// one-time codes for the login's pam_oath line (totp_file.h).
#include <liboath/oath.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "cli/host_commands.h"
#include "cli/passwd_account_check.h"
#include "cli/password_input.h"
#include "cli/terminal_qr.h"
#include "cli/totp_file.h"
#include "platform/shadow_entry.h"
#include "sandbox/sandbox.h"

namespace zevo::cli {
namespace {

constexpr size_t kSecretBytes = 20;  // 160 bits, as RFC 4226 recommends for SHA-1
// The step and the digit count go both into the URI and into CodeMatches; the app and the check
// agree only while both use the same values.
constexpr unsigned kStepSeconds = 30;
constexpr unsigned kDigits = 6;
// The code typed may be one step old or early: a phone's clock drifts.
constexpr size_t kWindow = 1;
constexpr char kIssuer[] = "zevo-admin";

int Refuse(const std::string& message) {
  std::cerr << "zevo-api: totp: " << message << '\n';
  return kExitHostError;
}

// Opens the tree's sandbox and checks the account as passwd does.
std::string AccountRefusal(const HostOptions& options, const std::string& user) {
  std::string error;
  if (!platform::ValidAccountName(user)) return "not an account name: " + user;
  // The mount must come before LoginSecretRefusal, which looks the account up and has to find the
  // one in the given root.
  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    return "--root " + options.root + ": " + error;
  }
  return LoginSecretRefusal(user);
}

// Two digits a byte, high half first: 0x3F becomes "3f". The loop variable is unsigned, as a
// negative char would index outside the table.
std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

// Letters, digits and "-._~" as they are; everything else %-escaped.
std::string UriEscaped(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned because std::isalnum is undefined for negative values other than EOF. An '@' (0x40)
  // comes out as "%40".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string HostName() {
  char name[256] = {};
  // One byte less than the zeroed buffer is offered, so even a name cut short ends in a NUL.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

// Builds the URI that authenticator apps read, or "" when the encoding fails. The 20-byte secret
// becomes 32 base32 characters; any '=' padding is dropped. The colon after the issuer stays bare
// as the separator, while the account is escaped.
std::string OtpAuthUri(const std::string& user, const std::string& secret) {
  char* base32 = nullptr;
  size_t length = 0;
  if (oath_base32_encode(secret.data(), secret.size(), &base32, &length) != OATH_OK) return "";
  std::string encoded(base32, length);
  // liboath allocates the text with malloc, so it is freed here once copied.
  std::free(base32);
  while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
  const std::string account = user + "@" + HostName();
  return std::string("otpauth://totp/") + kIssuer + ":" + UriEscaped(account) +
         "?secret=" + encoded + "&issuer=" + kIssuer + "&algorithm=SHA1&digits=" +
         std::to_string(kDigits) + "&period=" + std::to_string(kStepSeconds);
}

// One line from stdin: the code the app shows now.
bool ReadCode(std::string* code) {
  if (isatty(STDIN_FILENO)) std::cerr << "Code shown by the app now: " << std::flush;
  // Fails only when input ends or breaks before any character. An empty line counts as read and is
  // turned down later by the length test in CodeMatches.
  if (!std::getline(std::cin, *code)) return false;
  while (!code->empty() && (code->back() == '\r' || code->back() == ' ')) code->pop_back();
  return true;
}

// The library returns a non-negative position for a match and a negative code otherwise. With a
// window of 1, a check at second 59 (step 1) takes the codes of steps 0, 1 and 2.
bool CodeMatches(const std::string& secret, const std::string& code) {
  // The library takes other lengths too; this holds the code to the length announced in the URI.
  if (code.size() != kDigits) return false;
  return oath_totp_validate(secret.data(), secret.size(), std::time(nullptr), kStepSeconds, 0,
                            kWindow, code.c_str()) >= 0;
}

}  // namespace

// The secret is stored only after the user has typed a code made from it, so a failed scan leaves
// any earlier entry as it was.
int RunTotpEnroll(const HostOptions& options, const std::string& user) {
  const std::string refusal = AccountRefusal(options, user);
  if (!refusal.empty()) return Refuse(refusal);
  if (oath_init() != OATH_OK) return Refuse("the one-time code library did not start");
  std::string secret(kSecretBytes, '\0');
  // A short count is treated as a failure too, else the rest of the secret would stay zero bytes.
  if (getrandom(secret.data(), secret.size(), 0) != static_cast<ssize_t>(secret.size())) {
    return Refuse("the kernel gave no random bytes");
  }
  const std::string uri = OtpAuthUri(user, secret);
  if (uri.empty()) return Refuse("cannot encode the secret");
  // The QR code may be "" when it cannot be drawn; the URI below it still serves. The flush shows
  // both before the program waits for the code.
  std::cout << "Add this account to an authenticator app (the QR code, or the URI):\n"
            << TerminalQrCode(uri) << uri << '\n'
            << std::flush;
  std::string code;
  const bool read = ReadCode(&code);
  const bool matches = read && CodeMatches(secret, code);
  WipeSecret(&code);
  std::string error;
  bool found = false;
  // The hex form and the match both need the raw secret, so they are worked out before it is
  // wiped.
  std::string hex = Hex(secret);
  WipeSecret(&secret);
  // From here a failure sets the status instead of returning, so that the hex copy is wiped and
  // the library closed on each path.
  int status = kExitSuccess;
  if (!matches) {
    status = Refuse(read ? "that code is not the current one; nothing was kept"
                         : "no code given; nothing was kept");
  } else if (!ChangeTotpLine(kTotpFile, user, hex, &found, &error)) {
    status = Refuse(error);
  } else {
    std::cout << "one-time codes of " << user << (found ? " replaced" : " kept") << " in "
              << kTotpFile << '\n';
  }
  WipeSecret(&hex);
  (void)oath_done();
  return status;
}

// Leaves out the account checks of enrolment, so the codes of an account since deleted or taken
// out of the group can still be removed. The name must still be well formed.
int RunTotpRemove(const HostOptions& options, const std::string& user) {
  std::string error;
  if (!platform::ValidAccountName(user)) return Refuse("not an account name: " + user);
  if (!options.root.empty() && !sandbox::Mount(options.root, &error)) {
    return Refuse("--root " + options.root + ": " + error);
  }
  bool found = false;
  // std::nullopt in place of a secret asks for the user's line to go; `found` then tells whether
  // there was one.
  if (!ChangeTotpLine(kTotpFile, user, std::nullopt, &found, &error)) return Refuse(error);
  if (!found) return Refuse(user + " has no one-time codes in " + kTotpFile);
  std::cout << "one-time codes of " << user << " removed\n";
  return kExitSuccess;
}

}  // namespace zevo::cli
