#!/usr/bin/env bash
# Benchmark smoke run: every benchmark once on small inputs with few runs, so that the
# benchmark command cannot rot.  No ratio is checked here (that is the full run's job);
# it fails only when a benchmark cannot run.  Programs not built yet are skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/bench.sh --quick
