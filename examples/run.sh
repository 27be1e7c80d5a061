#!/usr/bin/env bash
# Prepares the bundled water job with the job maker and runs tarvex on it.
# usage: examples/run.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
job="$here/run/water"
rm -rf "$job"
mkdir -p "$here/run"
"$build/tools/tarvex_mkjob" --xyz "$here/water/water.xyz" --basis-file "$here/water/6-31g.bas" \
  --basis '6-31G**' --charge 0 --mult 1 --mode dulm --input "$here/water/water.inp" \
  --set iguess=0 --iprt 105=2 --dir "$job"
cd "$job"
status=0
"$build/tarvex" "*PATH*$job/water" || status=$?
echo "---- end of $job/out ----"
tail -n 40 out
echo "---- exit status $status ----"
exit $status
