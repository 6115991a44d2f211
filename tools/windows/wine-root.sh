#!/usr/bin/env bash
# Wine for the Windows tests: Wine 10 from Debian 13, in a minimal Debian 13 tree kept in the
# cache. Debian 12's Wine 8 cannot record sound (its DirectShow audio capture filter has no
# output pin, and FFmpeg 7 sees every device typed "(none)"), and Debian 13's Wine needs Debian
# 13's libraries, so it runs in a tree of its own: the compilers, Qt and every other tool stay on
# the host.
#
# usage: wine-root.sh make          makes the tree unless it is complete for the pinned Wine
#        wine-root.sh run CMD...    runs CMD inside the tree, in the current folder, with the
#                                   current environment (wine/wine and wine/wineserver beside
#                                   this script do so for Wine's own programs)
#        wine-root.sh host CMD...   runs CMD on the host, with the tree ready for it: every run
#                                   below it enters the tree without mounting anything again
#        wine-root.sh remove        deletes the tree
#
# The tree sees the host's /dev, /proc, /sys and /tmp (X and PulseAudio sockets, scratch folders,
# Wine's server sockets), the repository, the build, the cache and the MinGW runtime, at the same
# paths as the host. Those binds are made in a private mount namespace (of "host", or of a "run"
# outside one) and go with its last process, however it ends: the host itself never has anything
# mounted inside the tree, so deleting the tree cannot reach into them. Processes of different
# namespaces share one wineserver per prefix as without the tree (the prefix and /tmp are the
# same files in each).
#
# Environment: ORVIMET_WINE_ROOT (the tree, default <cache>/wine10-trixie),
# ORVIMET_WINE_ROOT_BINDS (more host folders to show inside, separated by colons).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

root=$ORVIMET_WINE_ROOT
# The Wine the tests were made for. Another version makes the tree anew.
wine_version=10.0~repack-6
suite=trixie
packages=(
    "wine=$wine_version" "wine64=$wine_version" "libwine=$wine_version" fonts-wine
    # What Wine loads at run time without depending on it: X extensions, TLS, D-Bus.
    libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 libxrender1
    libxxf86vm1 libgnutls30t64 libdbus-1-3
    # The Linux programs Windows tests start through Wine: PulseAudio's pactl, xrandr.
    pulseaudio-utils x11-xserver-utils
)
stamp=$root/.orvimet-wine-root
wanted="wine $wine_version; suite $suite; packages ${packages[*]}"

# The Debian mirror the host uses, so a local mirror or proxy serves the tree too.
mirror() {
    local uri
    uri=$(sed -n 's/^URIs: *\(http[^ ]*\/debian\/\?\) *$/\1/p' /etc/apt/sources.list.d/debian.sources \
        2>/dev/null | head -n1)
    [ -n "$uri" ] || uri=$(sed -n 's/^deb \(http[^ ]*\/debian\/\?\) .*/\1/p' /etc/apt/sources.list \
        2>/dev/null | head -n1)
    echo "${uri:-http://deb.debian.org/debian}"
}

# Mounts inside a tree, as this host's mount table sees them: none, normally. An older run that
# mounted in the host's own namespace may have left some; they go before the tree is touched.
mounts_inside() { # tree
    findmnt -rn -o TARGET | awk -v t="$1" 'index($0, t "/") == 1 || $0 == t' | sort -r
}
unmount_leftovers() { # tree
    local target
    while IFS= read -r target; do
        winlog "unmounting $target, left by an interrupted run"
        umount -R -l "$target" 2>/dev/null || umount -l "$target"
    done < <(mounts_inside "$1")
    if [ -n "$(mounts_inside "$1")" ]; then
        winlog "still mounted inside $1; not touching it"
        return 1
    fi
}
# Deletes a tree, never across a mount.
delete_tree() { # tree
    [ -e "$1" ] || return 0
    unmount_leftovers "$1"
    rm -rf --one-file-system "$1"
}

# The host folders a run shows inside the tree, at their own paths.
binds() {
    local d extra
    for d in "$ORVIMET_REPO_ROOT" "$ORVIMET_WIN_CACHE" "${ORVIMET_WIN_BUILD_DIR:-}" \
        "$ORVIMET_MINGW_GCC_RUNTIME" "$ORVIMET_MINGW_SYSROOT_LIB"; do
        [ -n "$d" ] && [ -d "$d" ] && echo "$d"
    done
    IFS=: read -ra extra <<<"${ORVIMET_WINE_ROOT_BINDS:-}"
    for d in "${extra[@]}"; do [ -n "$d" ] && [ -d "$d" ] && echo "$d"; done
    return 0
}

# In a fresh private mount namespace: the binds.
bind_all() {
    local d
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /tmp "$root/tmp"
    while IFS= read -r d; do
        mkdir -p "$root$d"
        mount --bind "$d" "$root$d"
    done < <(binds)
}
bound_here() { [ -e "$root/proc/self" ]; }

ready() {
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
        echo "wine-root.sh: Wine $wine_version is not set up in $root (run tools/windows/wine-root.sh make)" >&2
        exit 127
    fi
}

run() {
    bound_here || {
        ready
        exec unshare -m --propagation private -- "$0" bound-run "$PWD" "$@"
    }
    enter "$PWD" "$@"
}
enter() { # folder command...
    exec chroot "$root" /bin/sh -c 'cd "$0" 2>/dev/null || cd /; exec "$@"' "$@"
}

host() {
    ready
    bound_here && exec "$@"
    exec unshare -m --propagation private -- "$0" bound-host "$@"
}

# Runs a command inside the tree being made, with /dev, /proc and /sys (dpkg's scripts need them)
# and apt's download folder in the package cache beside the tree, in a mount namespace of its
# own: an interruption leaves no mount behind.
in_new_tree() { # tree debs command...
    unshare -m --propagation private -- /bin/sh -c '
        t=$1 debs=$2; shift 2
        mount --rbind /dev "$t/dev" && mount -t proc proc "$t/proc" && mount --rbind /sys "$t/sys" &&
            mount --bind "$debs" "$t/var/cache/apt/archives" && exec chroot "$t" "$@"' sh "$@"
}

make_tree() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "wine-root.sh: making the Wine tree needs root (debootstrap, chroot, mount)" >&2
        exit 1
    fi
    mkdir -p "$ORVIMET_WIN_CACHE"
    exec 9>"$ORVIMET_WIN_CACHE/.wine-root.lock"
    flock 9
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
        unmount_leftovers "$root"
        return 0
    fi
    ensure_packages debootstrap
    local part=$root.part started
    started=$(date +%s)
    # What an interrupted run left is thrown away; the packages it downloaded stay in the
    # package cache beside the tree, so starting over fetches nothing twice.
    delete_tree "$part"
    local debs=$ORVIMET_WIN_CACHE/wine-root-debs
    mkdir -p "$debs/archives/partial"
    winlog "making Debian 13 with Wine $wine_version in $root (debootstrap, from $(mirror))"
    unshare -m --propagation private -- debootstrap --variant=minbase --cache-dir="$debs" \
        "$suite" "$part" "$(mirror)" >"$ORVIMET_WIN_CACHE/wine-root-debootstrap.log" 2>&1 || {
        winlog "debootstrap failed; its log: $ORVIMET_WIN_CACHE/wine-root-debootstrap.log"
        tail -n 20 "$ORVIMET_WIN_CACHE/wine-root-debootstrap.log" >&2
        exit 1
    }
    local try ok=0
    for try in 1 2 3; do
        if in_new_tree "$part" "$debs/archives" /bin/sh -c '
                apt-get -q update && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
                    --no-install-recommends "$@"' sh "${packages[@]}" \
            >"$ORVIMET_WIN_CACHE/wine-root-apt.log" 2>&1; then
            ok=1
            break
        fi
        winlog "installing Wine into the tree failed (try $try of 3); log: $ORVIMET_WIN_CACHE/wine-root-apt.log"
        sleep $((try * 10))
    done
    if [ $ok -ne 1 ]; then
        tail -n 20 "$ORVIMET_WIN_CACHE/wine-root-apt.log" >&2
        exit 1
    fi
    echo "$wanted" >"$part/.orvimet-wine-root"
    delete_tree "$root"
    mv "$part" "$root"
    winlog "Wine $("$0" run /usr/lib/wine/wine64 --version 2>/dev/null || echo '?') ready in $root ($(($(date +%s) - started)) s)"
}

case "${1:-}" in
make) make_tree ;;
run)
    shift
    run "$@"
    ;;
host)
    shift
    host "$@"
    ;;
bound-run)
    shift
    bind_all
    enter "$@"
    ;;
bound-host)
    shift
    bind_all
    exec "$@"
    ;;
remove)
    exec 9>"$ORVIMET_WIN_CACHE/.wine-root.lock"
    flock 9
    delete_tree "$root.part"
    delete_tree "$root"
    ;;
*)
    echo "usage: wine-root.sh make | run COMMAND... | host COMMAND... | remove" >&2
    exit 2
    ;;
esac
