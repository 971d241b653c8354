#!/usr/bin/env bash
# The window start-up benchmark on an X server of its own:
#   bench/window_start.sh BUILD/bin [STARTS] [--against PROGRAM] [--against-env NAME=VALUE]...
set -euo pipefail
BIN="$1"
shift
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$BIN/window_start_bench" "${@:-45}"
