#!/bin/sh
# Builds the Debian package quelb-upgrade_<version>_<arch>.deb from the
# release preset (the programs alone) and checks it with lintian.
# Usage: scripts/package.sh   (the package goes to build-release/)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" --release | tail -n 1)
cd "$dir"
cpack -G DEB >/dev/null
package=$(ls -t quelb-upgrade_*.deb | head -n 1)
lintian --fail-on error --suppress-tags no-manual-page "$package"
echo "$dir/$package"
