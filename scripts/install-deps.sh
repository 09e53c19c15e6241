#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the
# programs need, but only those that are missing. Safe to run repeatedly.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config make
  libsdl2-dev libepoxy-dev libfreetype-dev libfontconfig-dev
  libstb-dev libimgui-dev
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  fonts-liberation fonts-dejavu-core
  libgl1-mesa-dri libegl-mesa0
  clang libclang-rt-14-dev
  xvfb libxtst6
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo)
else
  echo "install-deps: cannot install packages without root. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
