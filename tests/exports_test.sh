#!/usr/bin/env bash
# The plug-in module exports LoadDllPlugIn and nothing else of its own.
set -euo pipefail
exports=$(nm -D --defined-only "$1" | awk '$3 !~ /^(__bss_start|_edata|_end)$/ {print $3}')
[ "$exports" = "LoadDllPlugIn" ] || { echo "FAIL: exports are: $exports"; exit 1; }
echo "OK: $exports"
