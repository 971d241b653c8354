#!/usr/bin/env bash
# The window program with 5,000 stored keys beside an empty store, on an X server of its own:
#   bench/big_store.sh BUILD/bin [RUNS]
set -euo pipefail
BIN="$1"
RUNS="${2:-9}"
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$BIN/big_store_bench" "$RUNS"
