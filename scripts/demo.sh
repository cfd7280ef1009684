#!/usr/bin/env bash
# Installs what is missing, builds, and runs the system's main job on a fresh
# machine root.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
build=${BREVANT_DEMO_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
out=${BREVANT_DEMO_OUT:-$PWD/out}
rm -rf "$out" && mkdir -p "$out"
export BREVANT_ROOT="$out/root"
# The first model's capability file, named in the model's settings section.
"$build/tools/capdb/capdb" install "$build/data/models/brv1400.qzc" BRV1400.QZC
"$build/modules/brvcheck" "$out"
