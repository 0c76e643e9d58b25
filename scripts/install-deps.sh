#!/usr/bin/env bash
# Installs every Debian package the runner, its tools and its tests need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache mold pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri
  zlib1g-dev libpng-dev uuid-dev libjson-c-dev
  libbz2-dev libjpeg-dev libgif-dev libzip-dev libcurl4-openssl-dev libssl-dev
  libfreetype-dev fonts-dejavu-core
  libvorbisidec-dev libogg-dev vorbis-tools libavcodec-dev
  libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libbox2d-dev
  python3-websockets
  libvkd3d-dev libspirv-cross-c-shared-dev vkd3d-compiler spirv-tools
  lua5.4
  love
  imagemagick
  jq
  locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

# One comma-decimal locale, so the tests can show that number text ignores the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  $sudo_cmd locale-gen >/dev/null
fi
