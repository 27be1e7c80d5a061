#!/usr/bin/env bash
# GVB initial guess of water in 6-31G** with its two OH bond pairs: the job maker puts the pair
# table of the input's &gvb section into the job, a dulm run with the one-electron guess stands in
# for the SCF that leaves the orbitals, then the sorpa mode builds the pairs.
# usage: examples/water-sorpa/run.sh BUILD_DIR [JOB_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
job="${2:-$here/../run/water-sorpa}"
rm -rf "$job"
mkdir -p "$(dirname "$job")"
"$build/tools/tarvex_mkjob" --xyz "$here/../water/water.xyz" --basis-file "$here/../water/6-31g.bas" \
  --basis '6-31G**' --mode dulm --input "$here/sorpa.inp" --iprt 131=2 --dir "$job"
cd "$job"
"$build/tarvex" "*PATH*$job/water"
echo sorpa > nextex
status=0
"$build/tarvex" "*PATH*$job/water" || status=$?
echo "---- the sorpa run in $job/out ----"
sed -n '/start of program sorpa/,$p' out | grep -E 'GVB pair|Number of|end of program' || true
echo "---- exit status $status ----"
exit $status
