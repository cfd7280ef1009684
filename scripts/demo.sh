#!/usr/bin/env bash
# The system's main job on a fresh machine root: installs what is missing,
# builds, installs the system on the machine with its own installer
# (setupeng in batch mode, from the setup medium copied onto the machine's
# disk), which sets up one printer of the first model on LPT1, whose bytes
# the machine's port configuration sends into a file; prints the sample
# page description through the spooler, the graphics driver, the core and the encapsulator, and turns the printer
# stream the port received into one PNG per printed page. It builds only
# what it runs, and leaves the programs a user runs in out/bin/.
#
# BREVANT_DEMO_BUILD (default build) and BREVANT_DEMO_OUT (default out)
# name the build and output folders.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
build=${BREVANT_DEMO_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target user_programs
out=${BREVANT_DEMO_OUT:-$PWD/out}
rm -rf "$out" && mkdir -p "$out"
out=$(cd "$out" && pwd)
export BREVANT_ROOT="$out/root"
modules=$(cd "$build/modules" && pwd)
mkdir -p "$out/bin"
for program in brvprint pclpages prnadmin capdb photogen; do
  ln -sf "$modules/$program" "$out/bin/$program"
done

printer="Brevant 1400C"
sample=data/samples/sample.page
stream="$out/brv1400.prn"

# A fresh machine: the folders such a machine has (the Start menu's programs
# folder, the system's driver folder), and a printer on LPT1 whose bytes the
# port configuration sends into C:\out\brv1400.prn.
machine="$BREVANT_ROOT"
mkdir -p "$machine/drive_c/WINNT/Profiles/All Users/Start Menu/Programs" \
  "$machine/drive_c/WINNT/system32/drivers" "$machine/drive_c/out" "$machine/ports"
printf 'Backend=file\nPath=drive_c/out/brv1400.prn\n' >"$machine/ports/LPT1.conf"
# The disk set onto the machine's disk, and the installer run from there.
cp -r "$build/setup" "$machine/drive_c/BRVSETUP"
if ! "$machine/drive_c/BRVSETUP/setupeng.exe" -B; then
  echo "demo: the install failed; its log: $machine/drive_c/BRVSETUP/install.log" >&2
  exit 1
fi

if [ ! -x "$out/bin/brvprint" ] || [ ! -f "$sample" ]; then
  echo "demo: the print command (outside/kmhalf, brvprint) or the sample job ($sample) is not in this tree yet" >&2
  exit 1
fi
"$out/bin/brvprint" "$printer" "$sample"

cp "$BREVANT_ROOT/drive_c/out/brv1400.prn" "$stream"
"$out/bin/pclpages" "$stream" "$out/page"
pages=$(ls "$out"/page-*.png 2>/dev/null | tr '\n' ' ' || true)
echo
echo "printer stream: $stream ($(stat -c %s "$stream") bytes)"
echo "printed pages:  ${pages:-none: the stream holds no printed page}"
echo
echo "To print your own files on this machine (see README.md):"
echo "  export BREVANT_ROOT=$BREVANT_ROOT PATH=$out/bin:\$PATH"
echo "  brvprint \"$printer\" FILE...    # PNG, PPM, PGM or page descriptions"
echo "  pclpages $BREVANT_ROOT/drive_c/out/brv1400.prn $out/mine   # the last job's pages"
