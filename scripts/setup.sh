#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkgconf clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev ca-certificates openssl curl
    qt6-base-dev libcurl4-openssl-dev libcpp-httplib-dev clang-format
    xvfb xauth fonts-wqy-microhei
)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
