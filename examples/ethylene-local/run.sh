#!/usr/bin/env bash
# Localised orbitals of ethylene in 6-31G**: the job maker sets the local mode's method words
# (core orbitals by Mulliken atomic populations, Pipek-Mezey; valence orbitals by Boys), a dulm
# run with the one-electron guess stands in for the SCF that leaves the orbitals, then the local
# mode runs on them.
# usage: examples/ethylene-local/run.sh BUILD_DIR [JOB_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
job="${2:-$here/../run/ethylene-local}"
rm -rf "$job"
mkdir -p "$(dirname "$job")"
"$build/tools/tarvex_mkjob" --xyz "$here/ethylene.xyz" --basis-file "$here/../water/6-31g.bas" \
  --basis '6-31G**' --mode dulm --input "$here/local.inp" --dir "$job"
cd "$job"
"$build/tarvex" "*PATH*$job/ethylene"
echo local > nextex
status=0
"$build/tarvex" "*PATH*$job/ethylene" || status=$?
echo "---- the local run in $job/out ----"
sed -n '/start of program local/,$p' out | grep -E 'Localized|orbitals .* through|using' || true
echo "---- exit status $status ----"
exit $status
