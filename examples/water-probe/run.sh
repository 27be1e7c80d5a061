#!/usr/bin/env bash
# Orbitals of one basis carried to another: water in 6-31G (the dulm guess stands in for an SCF)
# writes its orbitals as the &guess section of its restart file (iprt 151); a job in 6-31G** with
# the C2v symmetry file reads them with iguess 1, dulm projects them from 6-31G onto 6-31G**, and
# the "probe" mode projects them onto the symmetry-adapted basis and completes the virtual space.
# usage: examples/water-probe/run.sh BUILD_DIR [JOB_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
job="${2:-$here/../run/water-probe}"
small="$job.6-31g"
rm -rf "$job" "$small"
mkdir -p "$(dirname "$job")"
basis="$here/../basis/6-31g.bas"

# 1. The orbitals in 6-31G, written to restart.in.
"$build/tools/tarvex_mkjob" --xyz "$here/../water/water.xyz" --basis-file "$basis" --basis 6-31G \
  --iprt 151=1 --dir "$small"
(cd "$small" && "$build/tarvex" "*PATH*$small/water")

# 2. Their &guess section (the "&guess  basgss=6-31g" line to its closing "&") as the input of a
#    6-31G** job with symmetry.
{
  printf ' &gen\n   iguess=1\n &end\n'
  sed -n '/^&guess/,/^&$/p' "$small/restart.in"
} > "$(dirname "$job")/water-probe.inp"
"$build/tools/tarvex_mkjob" --xyz "$here/../water/water.xyz" --basis-file "$basis" --basis '6-31G**' \
  --symmetry "$here/../water/symtry.lis" --input "$(dirname "$job")/water-probe.inp" --dir "$job"

# 3. dulm reads and projects them, then "probe" runs on the job.
cd "$job"
"$build/tarvex" "*PATH*$job/water"
echo probe > nextex
status=0
"$build/tarvex" "*PATH*$job/water" || status=$?
echo "---- the runs in $job/out ----"
grep -E 'Project from|to current basis|orbitals read|end of program' out || true
echo "---- exit status $status ----"
exit $status
