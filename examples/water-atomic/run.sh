#!/usr/bin/env bash
# Atomic superposition guess of water in 6-31G** (iguess 10, valence-space diagonalisation): the
# job maker makes the atomic initial-guess file of O and H with psi4 in the job's basis
# (--atomic-guess) and places it on unit 14 beside the basis-set file on unit 11.
# usage: examples/water-atomic/run.sh BUILD_DIR [JOB_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
job="${2:-$here/../run/water-atomic}"
rm -rf "$job"
mkdir -p "$(dirname "$job")"
"$build/tools/tarvex_mkjob" --xyz "$here/../water/water.xyz" --basis-file "$here/../water/6-31g.bas" \
  --basis '6-31G**' --mode dulm --set iguess=10 --atomic-guess --iprt 105=2 --dir "$job"
cd "$job"
status=0
"$build/tarvex" "*PATH*$job/water" || status=$?
echo "---- end of $job/out ----"
tail -n 20 out
echo "---- exit status $status ----"
exit $status
