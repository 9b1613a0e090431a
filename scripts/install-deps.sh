#!/usr/bin/env bash
# Installs what the viewer needs from the distribution's packages (Debian or
# Ubuntu). Runs apt-get as root, or through sudo.
#
#   install-deps.sh            everything: the viewer, its tests, benchmarks,
#                              sanitizers, fuzzing and the format check
#   install-deps.sh --viewer   only what building and running the viewer needs
set -euo pipefail

viewer_packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev
  fonts-dejavu-core fonts-liberation2
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
)

packages=("${viewer_packages[@]}")
if [ "${1:-}" != "--viewer" ]; then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
