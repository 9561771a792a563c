/*
 * Works out from the serve options which addresses to listen on and with which certificate. A
 * given address yields that one listener; without one, PlanListeners plans the default HTTPS and
 * HTTP pair, the first with the given certificate or the server's own.
 */
#include "server/serve/listeners.h"

#include "server/certificate/fingerprint.h"
#include "server/certificate/own_certificate.h"

namespace zevo::server {
namespace {

bool AddListener(const std::string& listen, const std::string& tlsCert, const std::string& tlsKey,
                 std::vector<Listener>* listeners, std::string* error) {
  Listener listener{listen, "", 0, tlsCert, tlsKey};
  if (!SplitListenAddress(listen, &listener.host, &listener.port, error)) return false;
  listeners->push_back(listener);
  return true;
}

}  // namespace

// Has no effect beyond the error text, so it can run ahead of PlanListeners, which repeats it. An
// empty listen address passes, as it selects the defaults.
bool CheckListenOptions(const ServeOptions& options, std::string* error) {
  if (options.tlsCert.empty() != options.tlsKey.empty()) {
    *error = "--tls-cert and --tls-key go together";
    return false;
  }
  // Parsed only to validate the address; both values are dropped.
  std::string host;
  int port = 0;
  return options.listen.empty() || SplitListenAddress(options.listen, &host, &port, error);
}

bool PlanListeners(const ServeOptions& options, std::vector<Listener>* listeners,
                   std::string* notice, std::string* error) {
  listeners->clear();
  notice->clear();
  if (!CheckListenOptions(options, error)) return false;
  if (!options.listen.empty()) {
    return AddListener(options.listen, options.tlsCert, options.tlsKey, listeners, error);
  }
  OwnCertificate own{options.tlsCert, options.tlsKey, false};
  // The check above ensures that an empty certificate path means an empty key path too, so a given
  // pair is never half replaced.
  if (own.certificatePath.empty() && !UseOwnCertificate(kOwnCertificateFolder, &own, error)) {
    return false;
  }
  // The fingerprint, for the administrator to compare with the browser's
  // before trusting the certificate the first time.
  if (own.made) {
    notice->assign("made a self-signed certificate, " + own.certificatePath + ", SHA-256 fingerprint " +
                   Sha256Fingerprint(own.certificatePath));
  }
  // If the second address fails, the first listener is already in the list, so callers must go by
  // the result.
  return AddListener(kDefaultHttpsListen, own.certificatePath, own.keyPath, listeners, error) &&
         AddListener(kDefaultHttpListen, "", "", listeners, error);
}

}  // namespace zevo::server
