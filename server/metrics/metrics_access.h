// Who may read GET /metrics. On a listener bound to a loopback address
// (the plain HTTP one of the machine's own tools) anyone on the machine may,
// as with every other loopback service; on every other listener only a
// client that sends "Authorization: Bearer TOKEN" with the token of
// /etc/zevo/metrics.token, which the package makes (mode 0600, root's) and
// which a monitoring server is given as its credentials file.
#pragma once

#include <string>

namespace zevo::server::metrics {

constexpr char kTokenFile[] = "/etc/zevo/metrics.token";
// Shorter tokens are refused: they could be guessed.
constexpr size_t kMinTokenLength = 32;

// The token of `path`, or "" with `*why` saying what is wrong with the
// file: missing, not a regular file of this user's, readable or writable
// by others, or holding fewer than kMinTokenLength characters (a trailing
// newline is not the token's).
std::string ReadToken(const std::string& path, std::string* why);

// Whether `address` (numeric, as a listener is given) is one of loopback:
// 127.0.0.0/8, ::1, or an IPv4 loopback address mapped into IPv6.
bool IsLoopbackAddress(const std::string& address);

// Whether `authorization` (the header's value) carries `token`, compared in
// a time that does not depend on where they differ. Never for an empty token.
bool CarriesToken(const std::string& authorization, const std::string& token);

// The rule itself: true on a loopback listener, else when `authorization`
// carries the token of `tokenPath`. `*trouble` says why that file cannot
// be used ("" when it can, or when it was not needed).
bool MayReadMetrics(bool loopbackListener, const std::string& authorization,
                    const std::string& tokenPath, std::string* trouble);

}  // namespace zevo::server::metrics
