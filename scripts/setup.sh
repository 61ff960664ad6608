# Sourced by ./run and ./test: installs the Debian packages that are missing and builds.

QVT_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev
              libqcustomplot-dev xvfb xauth fonts-liberation fonts-dejavu-core
              mosquitto mosquitto-clients libmosquitto-dev openssl qt6-translations-l10n libsystemd-dev
              poppler-utils clang libclang-rt-14-dev qt6-tools-dev qt6-l10n-tools
              libreoffice-calc dbus libcurl4-openssl-dev python3-aiosmtpd
              qt6-httpserver-dev qt6-websockets-dev python3-selenium chromium chromium-driver)

# Making and checking the Debian package (./test --package).
QVT_PACKAGE_TOOLS=(dpkg-dev fakeroot file lintian desktop-file-utils appstream man-db)

# qvt_install_missing [PACKAGE...]: the given packages, or QVT_PACKAGES.
qvt_install_missing() {
    local wanted=("$@") missing=()
    [ ${#wanted[@]} -eq 0 ] && wanted=("${QVT_PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. As root, run:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# qvt_build [TARGET...]: the given targets, or everything.
qvt_build() {
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --preset default >/dev/null
    cmake --build --preset default -j"$(nproc)" "${targets[@]}"
}

# Builds build-package/qvt10_<version>_<arch>.deb.
qvt_build_package() {
    cmake --preset package >/dev/null
    cmake --build --preset package -j"$(nproc)" --target package
}
