#!/usr/bin/env bash
# Builds and runs the whole-update benchmark (real clock against the floor of
# the protocol's own waits). Takes about 25 seconds of real time.
# Arguments go to the program: [busy answers per block] [poll time-out ms].
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_WITH_QT=OFF -DQX_BENCH=ON >/dev/null
cmake --build "$dir" --target update_bench -j "$(nproc)"
"$dir/updater/mr7g2/update_bench" "$@"
