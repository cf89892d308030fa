#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the project.
# Idempotent: packages already present are left alone, apt-get runs only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config clang libclang-rt-14-dev
  # style checks: layout and static analysis, shell scripts
  clang-format clang-tidy shellcheck
  # libraries (expat reads package manifests)
  qt6-base-dev libcurl4-openssl-dev libpng-dev libxcb1-dev libexpat1-dev
  # fonts: WenQuanYi Micro Hei stands in for the Chinese UI font; the build embeds the subset of
  # it that the program's own texts need (pyftsubset, from fonttools)
  fonts-wqy-microhei fonttools
  # tests
  libgtest-dev libgmock-dev libcpp-httplib-dev tinyproxy nginx-light openssl
  xvfb xdotool xcompmgr x11-apps x11-utils imagemagick
  # screen-reader tests: the accessibility bus and registry, and a client to read them
  at-spi2-core python3-pyatspi
  # download tests: fault injection (kills at each file-system call)
  strace
  # package manifests: signing and checking signatures, a second reader of the manifests
  minisign aria2
  # desktop-service tests: private buses with mock logind, NetworkManager and notifications
  python3-dbusmock
  # the desktop's proxy settings as Qt's libproxy reads them: GNOME's settings (set by the tests
  # with gsettings), proxy scripts (run by the WebKit engine)
  libproxy1-plugin-gsettings libproxy1-plugin-webkit gsettings-desktop-schemas libglib2.0-bin
  # install and package tests: validators, the Debian package tools (lintian also checks the
  # binaries' hardening), user folders, a private network for two users' copies, manual pages
  desktop-file-utils appstream lintian dpkg-dev xdg-user-dirs xdg-utils iproute2
  util-linux man-db
  # real desktops for the end-to-end test: window managers, their tools
  openbox xfwm4 xfconf dbus wmctrl i3-wm fluxbox icewm mutter weston qt6-wayland
  # benchmarks: the other downloaders; for the mirrors benchmark a dropping firewall rule and a
  # delaying line (this kernel has no netem)
  curl wget time aria2 nftables vde-switch vde-wirefilter
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
