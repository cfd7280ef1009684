#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. A run that executes no test
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
build=${BREVANT_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DBREVANT_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# A virtual X display for the tests of real windows, named to them alone in
# BREVANT_TEST_DISPLAY: every other test stays headless. Xvfb picks a free
# display and reports it once it accepts connections.
xvfb_pid=
stop_xvfb() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; true; }
trap stop_xvfb EXIT
unset BREVANT_TEST_DISPLAY
if command -v Xvfb >/dev/null; then
  coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>"$build/xvfb.log"; }
  xvfb_pid=$XVFB_PID
  if read -r -t 30 -u "${XVFB[0]}" display_number && [ -n "$display_number" ]; then
    export BREVANT_TEST_DISPLAY=":$display_number"
  fi
fi
if [ -z "${BREVANT_TEST_DISPLAY:-}" ]; then
  if [ -n "${BREVANT_REQUIRE_X11:-}" ]; then
    echo "Xvfb did not start (see $build/xvfb.log); the X11 tests need it here" >&2
    exit 1
  fi
  echo "Xvfb did not start: the X11 window tests are skipped"
fi

ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)"
