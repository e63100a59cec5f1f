#!/usr/bin/env bash
# Runs every benchmark program of a build folder; each prints its own figures.
set -euo pipefail
dir=${1:-build/release}
shopt -s nullglob
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "${@:2}"
done
