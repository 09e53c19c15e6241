#!/usr/bin/env bash
# Starts the game in the run folder (its current directory holds kiro.cfg,
# log.txt and the data archive).
set -euo pipefail
build=$1
dir=$2
exe="$build/bin/kiro"
if [[ ! -x "$exe" ]]; then
  echo "run-game: the game program is not part of this build yet" >&2
  exit 1
fi
cp "$exe" "$dir/kiro"
cd "$dir"
exec ./kiro
