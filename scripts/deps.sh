#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing. Safe to run twice.
set -euo pipefail
PKGS=(g++ cmake make gfortran libopenblas-dev liblapack-dev libgtest-dev libgmock-dev libbenchmark-dev
      libint2-dev libeigen3-dev psi4 python3-numpy python3-scipy python3-mpmath clang libclang-rt-dev strace)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
