#!/usr/bin/env bash
# The example Prometheus files of dist/prometheus: the scrape jobs merged
# into a configuration as promtool reads it (with the token and certificate files it names made
# beside it, as an installation would have them), the alert rules, and the
# rules' unit tests (alerts_test.yml). Usage: check_dist.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir"/dist/prometheus/*.yml "$source_dir"/tests/metrics/alerts_test.yml "$work/"
cd "$work"
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' > nas1.metrics.token
chmod 0600 nas1.metrics.token
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
  -subj /CN=nas1.example.net -keyout nas1.admin.key -out nas1.admin.crt 2>/dev/null
# The scrape example is a fragment: merged, as the README says, into a
# configuration that names the rules file.
{ printf 'rule_files:\n  - zevo-admin-alerts.yml\n'; cat zevo-admin-scrape.yml; } > prometheus.yml
if grep -Eq '^(global|rule_files|alerting):' zevo-admin-scrape.yml; then
  echo "zevo-admin-scrape.yml holds more than scrape_configs:" >&2
  exit 1
fi
promtool check config prometheus.yml
promtool check rules zevo-admin-alerts.yml
promtool test rules alerts_test.yml
