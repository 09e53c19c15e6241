#!/usr/bin/env bash
# Builds the sample data set into the run folder with the project's own tools.
# Every builder under tools/ that exists in the build is run; the game needs
# only what they write.
set -euo pipefail
build=$1
out=$2
mkdir -p "$out"
if [[ -x "$build/tools/sample/make_sample" ]]; then
  # make_sample takes the demo replays the build recorded (target
  # sample_demos, part of the full build) into the archive.
  if [[ ! -f "$build/tools/demo/demo0.rpy" ]]; then
    echo "make-sample: no demo replays in $build/tools/demo (build the sample_demos target): the title shows no demo" >&2
  fi
  "$build/tools/sample/make_sample" "$out"
fi
