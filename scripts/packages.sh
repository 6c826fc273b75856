# Installs, from Debian's archive, the packages a build needs and the machine
# lacks. Sourced by the build and test commands. TAMA_NO_INSTALL=1 skips the
# step, for a machine set up by other means.

tama_install() {
    [ "${TAMA_NO_INSTALL:-0}" = 1 ] && return 0
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing ${missing[*]}" >&2
    case " ${missing[*]} " in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
    esac
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

tama_install_native() {
    tama_install cmake ninja-build g++ libboost-dev libcli11-dev nlohmann-json3-dev googletest libbenchmark-dev python3
}

# The main job's: the Windows build and Wine to run it, and jq, which the
# README's examples read the probe's JSON with.
tama_install_windows() {
    tama_install_native
    tama_install g++-mingw-w64-i686 wine wine32:i386 jq
}

# What only the tests use: an X server of their own and what looks at its
# windows, and a decoder of the card's MPEG-4 that no one here wrote.
tama_install_tests() {
    tama_install xvfb x11-utils imagemagick xdotool ffmpeg
}
