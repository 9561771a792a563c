// The server's own system-log lines: logins and every call that may change
// the system. They name the user and the client's address, never a password, a session id or a
// call's parameters.
#pragma once

#include <string>


namespace zevo::base {

// "login of USER from ADDRESS: OUTCOME" (accepted, refused and why, throttled).
void LogLogin(const std::string& user, const std::string& address, const std::string& outcome);

// How the server's own line of a call, and of a preview, begins: the
// server tells clients which lines these are (profiles/line_meanings.h).
inline constexpr char kCallLineStart[] = "call by ";
inline constexpr char kPreviewLineStart[] = "preview by ";

// "call by USER from ADDRESS: API VERSION METHOD: OUTCOME", the outcome
// being "success", "error CODE" or "module fault: REASON". The server logs
// the calls that change the appliance (dispatch/call_step.h).
void LogCall(const std::string& user, const std::string& address, const std::string& api,
             int version, const std::string& method, const std::string& outcome);

// "preview by USER from ADDRESS: API VERSION METHOD: OUTCOME", where the
// outcome is the previewed call's (success or error CODE) or why the
// preview could not run: a preview's own line among its lines, which says
// that nothing was changed and who asked.
void LogPreview(const std::string& user, const std::string& address, const std::string& api,
                int version, const std::string& method, const std::string& outcome);

// "start of SERVICE by USER from ADDRESS: OUTCOME": a service switched on
// but not running, started from the page.
void LogServiceStart(const std::string& service, const std::string& user,
                     const std::string& address, const std::string& outcome);

// "session of USER from ADDRESS ended: WHY".
void LogSessionEnd(const std::string& user, const std::string& address, const std::string& why);

// A line about the server itself (start, stop, a failure to answer).
void LogServer(const std::string& text);

// A line about the server that its starter reads on stdout ("listening on
// URL", the certificate it made) and the system log keeps. Under systemd
// stdout is the journal too (JOURNAL_STREAM names it): the line goes to
// the system log alone, so that the journal has it once.
void AnnounceServer(const std::string& text);

// True when stdout is the journal's stream, as JOURNAL_STREAM
// ("DEVICE:INODE") says.
bool StdoutIsJournal();

}  // namespace zevo::base
