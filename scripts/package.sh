#!/bin/sh
# Builds the Debian package quelb-upgrade_<version>_<arch>.deb from the
# release preset (the programs alone, with Debian's hardening flags) and
# checks it with lintian --pedantic: any tag but a pedantic one fails it.
# Usage: scripts/package.sh   (the package goes to build-release/)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" --release | tail -n 1)
cd "$dir"
cpack -G DEB >/dev/null
package=$(ls -t quelb-upgrade_*.deb | head -n 1)
lintian --pedantic --fail-on error,warning,info "$package"
echo "$dir/$package"
