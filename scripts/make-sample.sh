#!/usr/bin/env bash
# Builds the sample data set into the run folder with the project's own tools.
# Every builder under tools/ that exists in the build is run; the game needs
# only what they write.
set -euo pipefail
build=$1
out=$2
mkdir -p "$out"
if [[ -x "$build/tools/sample/make_sample" ]]; then
  "$build/tools/sample/make_sample" "$out"
fi
