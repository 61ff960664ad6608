#!/usr/bin/env bash
# Checks the Debian packages: the window package (file list, desktop entry and
# metainfo, an install into a throwaway root, the manual pages, lintian) and
# the headless one (file list, no X, GL or fonts in its dependency closure, an
# install of its own, the maintainer scripts, the hardened unit, lintian).
# Usage: packaging/check-package.sh [WINDOW.deb [HEADLESS.deb]]
#   (default: build-package/qvt10_*.deb and build-package/qvt10-headless_*.deb)
set -uo pipefail
cd "$(dirname "$0")/.."

deb=${1:-}
if [ -z "$deb" ]; then
    debs=(build-package/qvt10_*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
        echo "PACKAGE CHECKS: FAIL: expected one build-package/qvt10_*.deb, found: ${debs[*]}"
        exit 1
    }
    deb=${debs[0]}
fi
deb=$(realpath "$deb")
hdeb=${2:-}
if [ -z "$hdeb" ]; then
    hdebs=(build-package/qvt10-headless_*.deb)
    hdeb=${hdebs[0]}
fi
app=pl.halvorin.qvt10

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
passed=0
ok() { passed=$((passed + 1)); echo "ok   $1"; }
bad() { failed+=("$1"); echo "FAIL $1${2:+: $2}"; }

version=$(sed -n 's/^project(QVT10 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "qvt10_${version}_${arch}.deb" ] \
    && ok "file name qvt10_${version}_${arch}.deb" \
    || bad "file name" "$(basename "$deb") is not qvt10_${version}_${arch}.deb"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] \
    && ok "control Version $version" || bad "control Version" "$(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libqt6widgets6* && "$depends" == *libqt6serialport6* ]] \
    && ok "Depends from shlibdeps" || bad "Depends lacks the Qt libraries" "$depends"

# The file list.
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
expected=(./usr/bin/qvt10 ./usr/bin/qvt-sim
          ./usr/share/applications/$app.desktop
          ./usr/share/metainfo/$app.metainfo.xml
          ./usr/share/icons/hicolor/16x16/apps/$app.png
          ./usr/share/icons/hicolor/32x32/apps/$app.png
          ./usr/share/icons/hicolor/48x48/apps/$app.png
          ./usr/share/icons/hicolor/128x128/apps/$app.png
          ./usr/share/icons/hicolor/scalable/apps/$app.svg
          ./usr/share/man/man1/qvt10.1.gz ./usr/share/man/man1/qvt-sim.1.gz
          ./usr/share/doc/qvt10/copyright ./usr/share/doc/qvt10/changelog.gz
          ./usr/share/doc/qvt10/README.Debian)
missing=()
for f in "${expected[@]}"; do
    grep -qxF "$f" <<<"$listing" || missing+=("$f")
done
[ ${#missing[@]} -eq 0 ] && ok "dpkg-deb -c lists the ${#expected[@]} files" \
    || bad "dpkg-deb -c" "missing ${missing[*]}"

# Install into a throwaway root, with its own dpkg database.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
if fakeroot dpkg --force-not-root --force-depends --force-script-chrootless \
        --log=/dev/null --instdir="$root" --admindir="$root/var/lib/dpkg" \
        -i "$deb" >"$work/dpkg.out" 2>&1; then
    ok "dpkg -i into a throwaway root"
else
    bad "dpkg -i into a throwaway root" "$(tail -n 5 "$work/dpkg.out")"
fi
grep -q "usermod -aG dialout" "$root/usr/share/doc/qvt10/README.Debian" 2>/dev/null \
    && ok "README.Debian names the dialout group" || bad "README.Debian" "no dialout text"
grep -qi "dialout" "$work/dpkg.out" \
    && bad "postinst is quiet" "$(head -n 3 "$work/dpkg.out")" || ok "postinst is quiet"
desktop=$root/usr/share/applications/$app.desktop
exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" 2>/dev/null)
case "$exe" in
    /*) target=$root$exe ;;
    *)  target=$root/usr/bin/$exe ;;
esac
[ -n "$exe" ] && [ -x "$target" ] && [ -f "$target" ] \
    && ok "desktop Exec=$exe is ${target#"$root"}" || bad "desktop Exec" "'$exe' is not in the root's /usr/bin"
icon=$(sed -n 's/^Icon=//p' "$desktop" 2>/dev/null)
for s in 16 32 48 128; do
    png=$root/usr/share/icons/hicolor/${s}x${s}/apps/$icon.png
    file "$png" 2>/dev/null | grep -q "PNG image data, $s x $s" || bad "icon ${s} px" "$png"
done
grep -q "<svg" "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" 2>/dev/null \
    && ok "icon $icon: PNG 16/32/48/128 and SVG" || bad "SVG icon" "$icon.svg"

out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] \
    && ok "desktop-file-validate" || bad "desktop-file-validate" "$out"
out=$(appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" 2>&1) \
    && ok "appstreamcli validate --no-net" || bad "appstreamcli validate" "$out"

shown=$("$root/usr/bin/qvt10" --version 2>&1)
[ "$shown" = "QVT10 $version" ] && ok "qvt10 --version prints $version" || bad "qvt10 --version" "$shown"

for page in qvt10 qvt-sim; do
    file=$root/usr/share/man/man1/$page.1.gz
    text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$work/man.err" | col -b)
    if [ -n "$text" ] && [ ! -s "$work/man.err" ] && grep -q "EXIT STATUS" <<<"$text" \
        && grep -q "$version" <<<"$text"; then
        ok "man -l $page.1.gz renders"
    else
        bad "man -l $page.1.gz" "$(head -n 3 "$work/man.err")"
    fi
done

# The headless package.
if [ ! -f "$hdeb" ]; then
    bad "headless package" "no build-package/qvt10-headless_*.deb"
else
    hdeb=$(realpath "$hdeb")
    [ "$(basename "$hdeb")" = "qvt10-headless_${version}_${arch}.deb" ] \
        && ok "file name qvt10-headless_${version}_${arch}.deb" || bad "file name" "$(basename "$hdeb")"
    hdepends=$(dpkg-deb -f "$hdeb" Depends)
    [[ "$hdepends" == *libqt6core6* && "$hdepends" == *libqt6serialport6* && "$hdepends" != *libqt6gui* \
        && "$hdepends" != *libqt6widgets* ]] \
        && ok "headless Depends: Qt Core and SerialPort, no Qt GUI" || bad "headless Depends" "$hdepends"
    hlisting=$(dpkg-deb -c "$hdeb" | awk '{print $NF}')
    missing=()
    for f in ./usr/bin/qvt10d ./lib/systemd/system/qvt10@.service ./usr/share/man/man1/qvt10d.1.gz \
             ./usr/share/doc/qvt10-headless/copyright ./usr/share/doc/qvt10-headless/changelog.gz \
             ./usr/share/doc/qvt10-headless/README.Debian; do
        grep -qxF "$f" <<<"$hlisting" || missing+=("$f")
    done
    [ ${#missing[@]} -eq 0 ] && ok "headless dpkg-deb -c lists its 6 files" || bad "headless dpkg-deb -c" "missing ${missing[*]}"
    # The closure of its dependencies, as apt would install them on an empty system.
    deps=$(sed 's/([^)]*)//g; s/|[^,]*//g; s/,/ /g' <<<"$hdepends")
    closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
                  --no-replaces --no-enhances $deps 2>/dev/null | grep -v '^ ' | sort -u)
    graphic=$(grep -E '^(libx11|libxcb|libxext|libxrender|libgl1|libgl-|libglx|libegl|libgles|libopengl|libdrm|libwayland|libvulkan|fontconfig|libfontconfig|libfreetype|fonts-|libqt6gui|libqt6widgets|x11-common|libxkb)' <<<"$closure" | tr '\n' ' ')
    [ -n "$closure" ] && [ -z "$graphic" ] \
        && ok "headless closure: $(wc -l <<<"$closure") packages, none of X, GL or fonts" \
        || bad "headless closure" "${graphic:-apt-cache gave nothing}"
    hroot=$work/hroot
    mkdir -p "$hroot/var/lib/dpkg/info" "$hroot/var/lib/dpkg/updates"
    touch "$hroot/var/lib/dpkg/status"
    if fakeroot dpkg --force-not-root --force-depends --force-script-chrootless \
            --log=/dev/null --instdir="$hroot" --admindir="$hroot/var/lib/dpkg" \
            -i "$hdeb" >"$work/hdpkg.out" 2>&1; then
        ok "headless dpkg -i into a throwaway root of its own"
    else
        bad "headless dpkg -i" "$(tail -n 5 "$work/hdpkg.out")"
    fi
    grep -q "usermod -aG dialout" "$hroot/usr/share/doc/qvt10-headless/README.Debian" 2>/dev/null \
        && ok "headless README.Debian names the dialout group" || bad "headless README.Debian" "no dialout text"
    grep -qi "dialout" "$work/hdpkg.out" \
        && bad "postinst is quiet" "$(head -n 3 "$work/hdpkg.out")" || ok "postinst is quiet"
    shown=$("$hroot/usr/bin/qvt10d" --version 2>&1)
    [ "$shown" = "QVT10 $version" ] && ok "qvt10d --version prints $version" || bad "qvt10d --version" "$shown"
    # The headless package alone: its manual page stands on its own (no page of
    # the window package to point to), and the unit verifies against it.
    text=$(MANPATH=$hroot/usr/share/man MANWIDTH=80 man --warnings qvt10d 2>"$work/hman.err" | col -b)
    if [ -n "$text" ] && [ ! -s "$work/hman.err" ] && grep -q "EXIT STATUS" <<<"$text" \
        && grep -q "$version" <<<"$text" && grep -q "take-over-lock" <<<"$text"; then
        ok "man qvt10d renders from the headless package alone"
    else
        bad "man qvt10d" "$(head -n 3 "$work/hman.err")"
    fi
    if command -v systemd-analyze >/dev/null; then
        # The root holds only this package: the system's own units come from the host.
        vroot=$work/vroot
        cp -a "$hroot" "$vroot"
        for f in /lib/systemd/system/*; do
            [ -e "$vroot/lib/systemd/system/$(basename "$f")" ] || cp -a "$f" "$vroot/lib/systemd/system/"
        done
        verified=()
        for inst in qvt10@ttyUSB0.service "$(systemd-escape --template=qvt10@.service serial/by-id/usb-FTDI_FT232R_A10K1234-if00-port0)"; do
            MANPATH=$vroot/usr/share/man systemd-analyze verify --root="$vroot" "$inst" >"$work/verify.out" 2>&1 \
                || verified+=("$inst: $(head -n 3 "$work/verify.out")")
        done
        [ ${#verified[@]} -eq 0 ] && ok "systemd-analyze verify: qvt10@ttyUSB0 and a by-id instance" \
            || bad "systemd-analyze verify" "${verified[*]}"
    fi
    deb_saved=$deb; root_saved=$root
    deb=$hdeb; root=$hroot
    for script in postinst prerm postrm; do
        dpkg-deb -I "$deb" "$script" >"$work/$script" 2>/dev/null \
            && ok "control has $script" || bad "control lacks $script"
    done
    grep -q "deb-systemd-invoke stop" "$work/prerm" && ok "prerm stops running instances" || bad "prerm" "does not stop instances"
    
    unit=$root/lib/systemd/system/qvt10@.service
    if command -v systemd-analyze >/dev/null && [ -f "$unit" ]; then
        exposure=$(cd "$work" && cp "$unit" "$work/qvt10@.service" \
            && systemd-analyze security --offline=true "$work/qvt10@.service" 2>&1 \
            | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
        awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.0) }' \
            && ok "unit exposure $exposure <= 2.0 (systemd-analyze security --offline=true)" \
            || bad "unit exposure" "'$exposure' > 2.0"
        grep -q '^Type=notify' "$unit" && grep -q '^WatchdogSec=' "$unit" && grep -q '/dev/%I' "$unit" \
            && grep -q '^LoadCredential=' "$unit" \
            && ok "unit: Type=notify, watchdog, /dev/%I, LoadCredential" || bad "unit" "lacks notify, watchdog, %I or a credential"
        # Its own port only, and no core dump to hold the broker's password.
        [ "$(grep '^DeviceAllow=' "$unit")" = "DeviceAllow=/dev/%I rw" ] && grep -qx 'LimitCORE=0' "$unit" \
            && ok "unit: DeviceAllow=/dev/%I alone, LimitCORE=0" || bad "unit devices" "$(grep -E '^(DeviceAllow|LimitCORE)=' "$unit" | tr '\n' ' ')"
    fi
    deb=$deb_saved; root=$root_saved
    lintian --no-tag-display-limit "$hdeb" >"$work/hlintian.out" 2>&1
    if grep -q '^E:' "$work/hlintian.out"; then
        bad "headless lintian" "$(grep '^E:' "$work/hlintian.out" | head -n 10)"
    else
        ok "headless lintian: no errors"
    fi
    grep '^W:' "$work/hlintian.out" | sed 's/^/     /'
fi

# Lintian: errors fail, warnings are listed.
lintian --no-tag-display-limit "$deb" >"$work/lintian.out" 2>&1
if grep -q '^E:' "$work/lintian.out"; then
    bad "lintian" "$(grep '^E:' "$work/lintian.out" | head -n 10)"
else
    ok "lintian: no errors"
fi
grep '^W:' "$work/lintian.out" | sed 's/^/     /'

if [ ${#failed[@]} -eq 0 ]; then
    echo "PACKAGE CHECKS: PASS ($passed checks, $(basename "$deb"))"
else
    echo "PACKAGE CHECKS: FAIL (${#failed[@]} failed: ${failed[*]})"
    exit 1
fi
