#!/usr/bin/env bash
# Runs every built benchmark one after another, each inside a private Secret Service (some
# keep remote parameters in the keychain), so that their figures do not share the machine.
# Usage: scripts/run-benchmarks.sh BUILD_DIR
set -euo pipefail

build_dir=${1:?usage: $0 BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
for benchmark in "$build_dir"/bench/*/bench_*; do
  [ -f "$benchmark" ] && [ -x "$benchmark" ] || continue
  echo "== $(basename "$benchmark")"
  QT_QPA_PLATFORM=offscreen "$here/test-session.sh" "$benchmark" 2> >(grep -v -e '^dbus-daemon' -e '^discover_other_daemon' >&2)
done
