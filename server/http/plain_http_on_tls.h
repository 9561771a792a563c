// Plain HTTP sent to an HTTPS listener ("http://HOST:8443/"): without this
// the TLS handshake fails on the request's first byte and the client sees
// the connection closed without a word. With it, a request that starts as
// plain HTTP does (an upper-case method name where a TLS record type
// belongs) gets a short 400 page saying to use https://, and then the
// connection ends as before. TLS connections are not otherwise touched.
#pragma once

#include <gnutls/gnutls.h>

namespace zevo::server {

// For a connection just accepted, before its handshake: its first read
// looks at the first byte without taking it, and every read after that is
// the socket's own, as GnuTLS's would be.
void AnswerPlainHttpOnTls(gnutls_session_t session);

}  // namespace zevo::server
