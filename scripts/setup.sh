# Sourced by ./run and ./test: installs the Debian packages that are missing and builds.

QVT_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev
              libqcustomplot-dev xvfb xauth fonts-liberation fonts-dejavu-core
              mosquitto mosquitto-clients libmosquitto-dev openssl)

qvt_install_missing() {
    local missing=()
    for p in "${QVT_PACKAGES[@]}"; do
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

qvt_build() {
    cmake --preset default >/dev/null
    cmake --build --preset default -j"$(nproc)"
}
