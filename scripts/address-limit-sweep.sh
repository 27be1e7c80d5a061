#!/usr/bin/env bash
# Runs three jobs under address-space limits (ulimit -v) from FROM to TO MB in steps of STEP MB,
# with OPENBLAS_NUM_THREADS=1 and without it: benzene 6-31G** (dulm), [FeCl4]- (iguess 23) and
# water with two GVB pairs (sorpa). Every run must succeed, or end with status 1 and the memory
# message with the data file and the strip store as they were; a run still going after TIMEOUT
# seconds counts as a hang. Just above the least limit the loader needs, the loader itself or a
# library's initialiser (the Fortran runtime's) may fail before the program runs: those runs are
# listed as "loader" and "runtime". Prints one line per run and a summary; exit status 1 on any fault.
# usage: scripts/address-limit-sweep.sh BUILD_DIR [FROM [TO [STEP [TIMEOUT]]]]
set -uo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
from=${2:-80} to=${3:-2400} step=${4:-20} wait=${5:-30}
exe="$build/tarvex" mkjob="$build/tools/tarvex_mkjob"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkjobs() {
  cd "$work" || exit 1
  "$mkjob" --xyz "$src/tests/data/symmetry/benzene.xyz" --basis-file "$src/tests/data/basis/6-31g.bas" \
    --basis '6-31G**' --dir benzene >benzene.log 2>&1 || { cat benzene.log; return 1; }
  printf '5\n[FeCl4]- tetrahedral\nFe 0 0 0\nCl 1.2644 1.2644 1.2644\nCl 1.2644 -1.2644 -1.2644\n%s\n%s\n' \
    'Cl -1.2644 1.2644 -1.2644' 'Cl -1.2644 -1.2644 1.2644' >fecl4.xyz
  "$mkjob" --xyz fecl4.xyz --basis-file "$src/examples/basis/6-31g.bas" --basis 6-31G --charge -1 --mult 6 \
    --set iguess=23 --atomic-guess --formal Fe1,3,6 --formal Cl2,-1 --formal Cl3,-1 --formal Cl4,-1 \
    --formal Cl5,-1 --dir fecl4 >fecl4.log 2>&1 || { cat fecl4.log; return 1; }
  "$mkjob" --xyz "$src/examples/water/water.xyz" --basis-file "$src/examples/water/6-31g.bas" \
    --basis '6-31G**' --input "$src/examples/water-sorpa/sorpa.inp" --dir sorpa >sorpa.log 2>&1 ||
    { cat sorpa.log; return 1; }
  (cd sorpa && "$exe" "*PATH*$work/sorpa/job" >console.txt 2>&1) || { cat sorpa/out; return 1; }
  echo sorpa >sorpa/nextex
  rm -f sorpa/out sorpa/job.txt sorpa/console.txt
}

same_job() {  # job files of $1 as in $2
  local f
  for f in fort.50 fort.81 fort.82; do
    if [ -e "$1/$f" ] || [ -e "$2/$f" ]; then cmp -s "$1/$f" "$2/$f" || return 1; fi
  done
}

# One run of job $1 at $2 MB; $3: "1" for one BLAS thread, "" for the library's default.
run_one() {
  local job=$1 mb=$2 threads=$3 run="$work/run" st what
  rm -rf "$run"
  cp -r "$work/$job" "$run"
  (
    cd "$run" || exit 126
    if [ -n "$threads" ]; then export OPENBLAS_NUM_THREADS=$threads; else unset OPENBLAS_NUM_THREADS; fi
    ulimit -v $((mb * 1024)) || exit 126
    timeout -s KILL "$wait" "$exe" "*PATH*$run/job" >console.txt 2>&1
  ) 2>/dev/null  # the shell's own notice of a signal goes with it
  st=$?
  if [ $st -eq 0 ]; then
    what=ok
  elif [ $st -eq 137 ]; then
    what=HANG
  elif [ $st -eq 1 ] && grep -qs -e "could not obtain enough memory" -e "out of memory: a request" \
      "$run/out" "$run/console.txt"; then
    if same_job "$run" "$work/$job"; then what=memory; else what=CHANGED; fi
  elif [ $st -eq 127 ] && grep -qs -e "error while loading shared libraries" -e "cannot allocate TLS" \
      "$run/console.txt"; then
    what=loader  # the limit is below what the loader maps before the program runs
  elif [ $st -eq 139 ] && [ ! -e "$run/out" ] && [ ! -s "$run/console.txt" ] && same_job "$run" "$work/$job"; then
    what=runtime  # a library's own initialiser failed on a refused request, before the program ran
  else
    what=OTHER
  fi
  printf '%-8s %5d MB  threads=%-7s status %3d  %s\n' "$job" "$mb" "${threads:-default}" "$st" "$what"
  case $what in ok | memory | loader | runtime) return 0 ;; *) return 1 ;; esac
}

mkjobs || { echo "the jobs could not be made"; exit 1; }
faults=0 runs=0
for job in benzene fecl4 sorpa; do
  for threads in 1 ""; do
    for ((mb = from; mb <= to; mb += step)); do
      runs=$((runs + 1))
      run_one "$job" "$mb" "$threads" || faults=$((faults + 1))
    done
  done
done
echo "$runs runs, $faults faults"
[ $faults -eq 0 ]
