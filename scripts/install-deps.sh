#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: does nothing when all packages are present.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # Qt 6: Core, DBus, Concurrent, Widgets, Svg, Test; X11 and Wayland platform plugins
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-l10n-tools libgl-dev
  qt6-qpa-plugins qt6-wayland
  # desktop: freedesktop icons, fonts for offscreen rendering, ICU for dates, counts and search
  adwaita-icon-theme fonts-dejavu-core libicu-dev
  # SSH, crypto, keychain, sounds
  libssh2-1-dev libssl-dev libsecret-1-dev libcanberra-dev
  # rclone library build (Go, rclone 1.60 sources)
  golang-go golang-github-rclone-rclone-dev golang-github-coreos-go-semver-dev
  # the tests' Go SFTP server (pkg/sftp over x/crypto/ssh)
  golang-github-pkg-sftp-dev golang-golang-x-crypto-dev
  # test peers: D-Bus session with a Secret Service, sshd and agent, rclone, rsync
  dbus dbus-x11 gnome-keyring libsecret-tools openssh-server openssh-client rclone rsync
  # test helpers
  sudo procps util-linux xvfb xauth python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
