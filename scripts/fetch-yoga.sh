#!/usr/bin/env bash
# Unpacks the Yoga sources into a build tree:  scripts/fetch-yoga.sh DEST
# Fetches the pinned npm package by name (npm pack), checks its integrity
# hash against the one kept in scripts/yoga.env, and unpacks only Yoga's
# folder into DEST/yoga. Nothing is fetched when DEST already holds the
# sources of that version. The package is kept in the user's cache folder,
# so another build tree unpacks it without fetching it again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=yoga.env
. "$here/yoga.env"
dest=${1:?usage: fetch-yoga.sh DEST}
stamp="$dest/yoga.stamp"
want="$YOGA_PACKAGE@$YOGA_VERSION $YOGA_INTEGRITY"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$dest/yoga/Yoga.h" ]; then
  exit 0
fi

cache="${XDG_CACHE_HOME:-$HOME/.cache}/solvane"
mkdir -p "$cache"
tarball="$cache/$YOGA_PACKAGE-$YOGA_VERSION.tgz"

integrity_of() { printf 'sha512-%s' "$(openssl dgst -sha512 -binary "$1" | base64 -w0)"; }

if [ ! -f "$tarball" ] || [ "$(integrity_of "$tarball")" != "$YOGA_INTEGRITY" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "fetch-yoga: npm is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo "fetch-yoga: fetching $YOGA_PACKAGE@$YOGA_VERSION" >&2
  (cd "$work" && npm pack --silent "$YOGA_PACKAGE@$YOGA_VERSION" >/dev/null)
  got="$work/$YOGA_PACKAGE-$YOGA_VERSION.tgz"
  if [ "$(integrity_of "$got")" != "$YOGA_INTEGRITY" ]; then
    echo "fetch-yoga: $YOGA_PACKAGE@$YOGA_VERSION does not match its pinned integrity hash" >&2
    exit 1
  fi
  mv "$got" "$tarball.part" && mv "$tarball.part" "$tarball"
fi

rm -rf "$dest/yoga" "$dest/unpack"
mkdir -p "$dest/unpack"
tar -xzf "$tarball" -C "$dest/unpack" "$YOGA_PATH"
mv "$dest/unpack/$YOGA_PATH" "$dest/yoga"
rm -rf "$dest/unpack"
printf '%s\n' "$want" > "$stamp"
