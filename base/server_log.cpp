/*
 * Formats events as single syslog messages at notice level. User names, addresses and the names of
 * calls and services pass through Printable first, and the text goes in as an argument of a fixed
 * format, so a percent sign in it is printed as it stands. AnnounceServer also writes to stdout,
 * unless StdoutIsJournal finds that the journal is already reading it.
 */
#include "base/server_log.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace zevo::base {
namespace {

// Names come from the client: keep them to one short printable line so that
// a name cannot forge log lines.
constexpr size_t kMaxLoggedName = 64;

std::string Printable(const std::string& text) {
  std::string clean;
  // The limit counts bytes: a name of 70 bytes becomes its first 64 and three dots.
  for (char c : text.substr(0, kMaxLoggedName)) {
    // Where plain char is signed, a UTF-8 byte such as 0xC3 would be negative, fall below 0x20 and
    // turn into a question mark.
    const auto byte = static_cast<unsigned char>(c);
    clean += (byte < 0x20 || byte == 0x7F) ? '?' : c;
  }
  if (text.size() > kMaxLoggedName) clean += "...";
  return clean;
}

}  // namespace

void LogLogin(const std::string& user, const std::string& address, const std::string& outcome) {
  syslog(LOG_NOTICE, "login of %s from %s: %s", Printable(user).c_str(),
         Printable(address).c_str(), outcome.c_str());
}

void LogCall(const std::string& user, const std::string& address, const std::string& api,
             int version, const std::string& method, const std::string& outcome) {
  syslog(LOG_NOTICE, "%s%s from %s: %s %d %s: %s", kCallLineStart, Printable(user).c_str(),
         Printable(address).c_str(), Printable(api).c_str(), version,
         Printable(method).c_str(), outcome.c_str());
}

void LogPreview(const std::string& user, const std::string& address, const std::string& api,
                int version, const std::string& method, const std::string& outcome) {
  syslog(LOG_NOTICE, "%s%s from %s: %s %d %s: %s", kPreviewLineStart, Printable(user).c_str(),
         Printable(address).c_str(), Printable(api).c_str(), version,
         Printable(method).c_str(), Printable(outcome).c_str());
}

void LogSessionEnd(const std::string& user, const std::string& address, const std::string& why) {
  syslog(LOG_NOTICE, "session of %s from %s ended: %s", Printable(user).c_str(),
         Printable(address).c_str(), why.c_str());
}

void LogServiceStart(const std::string& service, const std::string& user,
                     const std::string& address, const std::string& outcome) {
  syslog(LOG_NOTICE, "start of %s by %s from %s: %s", Printable(service).c_str(),
         Printable(user).c_str(), Printable(address).c_str(), outcome.c_str());
}

void LogServer(const std::string& text) { syslog(LOG_NOTICE, "%s", text.c_str()); }

bool StdoutIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat out;
  // The variable alone proves nothing, since a process inherits it even when its stdout was
  // redirected elsewhere; both numbers must match the open stdout.
  return fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == device && out.st_ino == inode;
}

void AnnounceServer(const std::string& text) {
  // endl flushes, so a starter reading through a pipe gets the line at once.
  if (!StdoutIsJournal()) std::cout << text << std::endl;
  LogServer(text);
}

}  // namespace zevo::base
