#!/usr/bin/env bash
# Test stage: every fuzz target for a short bounded time (scripts/fuzz.sh, quick mode).
set -euo pipefail
exec bash "$(dirname "$0")/../fuzz.sh"
