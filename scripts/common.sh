# Shared by the project's commands; sourced, not run.
# Every start of the client or of a test process passes here, so the hot
# paths below spare the forks they can: under a loaded machine each costs
# tens of milliseconds.
VT_ROOT=${BASH_SOURCE[0]%/*}
[ "$VT_ROOT" = "${BASH_SOURCE[0]}" ] && VT_ROOT=.
VT_ROOT=$(cd "$VT_ROOT/.." && pwd)
VT_BUILD=${VT_BUILD:-$VT_ROOT/build}

# True when this kernel runs 32-bit x86 code. Some hosts boot with 32-bit
# emulation off: Wine then has no 32-bit loader and the tests run on the
# 64-bit twin of the client instead. Probed with a 93-byte static i386 ELF
# that only calls exit(0).
vt_can_run_32bit() {
    local probe
    probe=$(mktemp) || return 1
    printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000\000\000\000\000\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010\135\000\000\000\135\000\000\000\005\000\000\000\000\020\000\000\270\001\000\000\000\061\333\315\200' > "$probe"
    chmod +x "$probe"
    "$probe" 2>/dev/null
    local rc=$?
    rm -f "$probe"
    return $rc
}

# The Windows architecture whose executables Wine can run here.
vt_test_arch() {
    if [ -n "${VT_TEST_ARCH:-}" ]; then echo "$VT_TEST_ARCH"; return; fi
    if vt_can_run_32bit; then echo i686; else echo x86_64; fi
}

vt_need_packages() {
    local missing=()
    local p installed native
    # One query for the whole list: a query a package costs a second or more
    # of every start on a busy machine. A package of the machine's own
    # architecture is listed as name:arch when several architectures may
    # have it installed side by side, and as name:all when it has none.
    native=$(dpkg --print-architecture)
    installed=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Package}:${Architecture}\n' "$@" 2>/dev/null |
        awk -F'|' '$1 ~ /^ii/ { printf "%s ", $2 }') "
    for p in "$@"; do
        case $p in
            *:*) [[ $installed == *" $p "* ]] || missing+=("$p") ;;
            *) [[ $installed == *" $p:$native "* || $installed == *" $p:all "* ]] || missing+=("$p") ;;
        esac
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
        VT_APT_UPDATED=
    fi
    if [ -z "${VT_APT_UPDATED:-}" ]; then
        apt-get update -qq >/dev/null
        VT_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The benchmarks compile yardsticks from Debian's source packages
# (apt-get source): the archive's source entries beside its binary ones, made
# from the machine's own list so that both name the same mirror.
vt_need_source_list() {
    local list=/etc/apt/sources.list.d/vt-debsrc.sources
    [ -f "$list" ] && return 0
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        awk 'BEGIN { RS = ""; ORS = "\n\n" } NR == 1 { sub(/Types: deb/, "Types: deb-src"); print }' \
            /etc/apt/sources.list.d/debian.sources > "$list"
    elif [ -f /etc/apt/sources.list ]; then
        list=/etc/apt/sources.list.d/vt-debsrc.list
        [ -f "$list" ] && return 0
        grep -m 1 '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$list"
    fi
    VT_APT_UPDATED=
}

# Everything the build and the tests need, installed quietly when missing.
# The native g++ builds the reference programs (libsquish, stb_dxt) that
# the image tests and benchmarks compare with; ImageMagick, netpbm and
# libjpeg-turbo's djpeg make and read the image files of the file tests;
# GLM's headers are the matrix tests' float reference; Python runs the generators and the mail tests' SMTP server.
# dpkg-dev unpacks the source packages of the benchmarks' yardsticks.
vt_install_deps() {
    local arch=$1
    local common=(cmake ninja-build ccache googletest xvfb xauth x11-xkb-utils python3
        gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix wine libgl1-mesa-dri libglx-mesa0
        libz-mingw-w64-dev g++ libsquish-dev libstb-dev libglm-dev imagemagick netpbm libjpeg-turbo-progs
        lame sox mpg123 python3-numpy)
    local own=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix wine64)
    [ "$arch" = i686 ] && own=(wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386)
    vt_need_source_list
    # dpkg writes its status file anew (another file in its place) whenever
    # a package comes, goes or changes: while the file is the one that the
    # last full check of this very list saw, that check still holds, and a
    # start is spared the queries.
    local stamp=$VT_BUILD/.vt-packages-$arch
    local seen="$(stat -c '%i %.9Y %s' /var/lib/dpkg/status 2>/dev/null) ${common[*]} ${own[*]}"
    [ "$(cat "$stamp" 2>/dev/null)" = "$seen" ] && return 0
    vt_need_packages dpkg-dev && vt_need_packages "${common[@]}" && vt_need_packages "${own[@]}" || return 1
    mkdir -p "$VT_BUILD"
    echo "$(stat -c '%i %.9Y %s' /var/lib/dpkg/status 2>/dev/null) ${common[*]} ${own[*]}" > "$stamp"
}

# The environment of every Wine process of the project: the prefix's
# services and the executables alike. What the tests depend on is pinned
# here rather than taken from the host:
# - the locale, from which Wine takes the system code page (1252), the
#   user's language and the language of the keyboard layout (US English):
#   C.UTF-8, which every Debian system has and Wine reads as en-US;
# - the home folder, where Wine links the user's folders of a new prefix
#   and Mesa keeps its shader cache: one inside the build instead, so that
#   a test run writes nothing under the user's own;
# - Wine's menu builder, which would turn Start-menu shortcuts into the
#   desktop's menu entries: off.
# A tree may run several Wine setups side by side, each a prefix, a
# wineserver and an X display of its own: VT_WINE_INSTANCE names one (the
# end-to-end test has its own, so that no other test's window can come in
# front of the client it drives or take its input); unset, the shared one.
vt_wine_suffix() {
    echo "${VT_WINE_INSTANCE:+-$VT_WINE_INSTANCE}"
}

# Where the wineserver of an architecture (and VT_WINE_INSTANCE) writes.
vt_wineserver_log() {
    echo "$VT_BUILD/wineserver-$1${VT_WINE_INSTANCE:+-$VT_WINE_INSTANCE}.log"
}

vt_wine_environment() {
    local arch=$1
    export WINEPREFIX=$VT_BUILD/wine-$arch${VT_WINE_INSTANCE:+-$VT_WINE_INSTANCE}
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export LC_ALL=C.UTF-8 LANG=C.UTF-8
    unset LANGUAGE LOCPATH
    export HOME=$VT_BUILD/wine-home
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
    [ -d "$HOME" ] || mkdir -p "$HOME"
}

# Configures one architecture's build folder, once: vt_configure ARCH
vt_configure() {
    local dir=$VT_BUILD/$1
    [ -f "$dir/build.ninja" ] && return 0
    cmake -S "$VT_ROOT" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$VT_ROOT/cmake/Toolchain-$1.cmake" >/dev/null
}

# Configures (once) and builds one architecture: vt_build ARCH [TARGET...]
# (no target: everything, test executables included).
vt_build() {
    local arch=$1; shift
    local dir=$VT_BUILD/$arch
    vt_configure "$arch" || return 1
    # Ninja straight away rather than through "cmake --build", whose own
    # start adds a fifth of a second to every build that has nothing to do.
    local jobs=()
    [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] && jobs=(-j "$CMAKE_BUILD_PARALLEL_LEVEL")
    ninja -C "$dir" "${jobs[@]}" "$@"
}
