#!/usr/bin/env bash
# The version of what is built: VERSION's release and, in a git checkout,
# the commit, so that apt takes a build of a later commit for an upgrade
# (every build used to be 1.0.0). Outside git, the release alone.
#   version_test.sh SOURCE_DIR ZEVO_API BUILT_VERSION
# BUILT_VERSION: what scripts/version said when the build was configured
# (a commit since then configures the build again at its next build).
set -euo pipefail
source_dir=$1
api=$2
built=$3
fail() { echo "version_test: $*" >&2; exit 1; }

release=$(tr -d ' \t\r\n' <"$source_dir/VERSION")
[ "$("$api" --version)" = "zevo-api $built" ] || fail "--version prints '$("$api" --version)', the build '$built'"
version=$("$source_dir/scripts/version")

if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source_dir" && pwd -P)" ]; then
  [[ $version =~ ^${release//./\\.}\+git[0-9]{8}\.[0-9]+\.[0-9a-f]{4,}$ ]] || fail "'$version' is not $release+gitDATE.COUNT.HASH"
  dpkg --compare-versions "$version" gt "$release" || fail "'$version' does not sort after $release"
  # A later commit of the same day sorts after this one.
  count=${version#*+git????????.}; count=${count%%.*}
  later="${version%%+git*}+git${version:${#release}+4:8}.$((count + 1)).0000000"
  dpkg --compare-versions "$later" gt "$version" || fail "'$later' does not sort after '$version'"
fi

# A copy of the source without its history, even below a checkout, says the
# release alone.
copy=$(mktemp -d "$source_dir/build/version-copy.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$copy"' EXIT
mkdir -p "$copy/scripts"
cp "$source_dir/VERSION" "$copy/"
cp "$source_dir/scripts/version" "$copy/scripts/"
[ "$("$copy/scripts/version")" = "$release" ] || fail "a copy outside git says '$("$copy/scripts/version")', not $release"
echo "version_test: $version"
