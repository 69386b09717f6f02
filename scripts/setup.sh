# Shared by scripts/run and scripts/test: install what the build needs, then configure and build.
# Sourced, not run.

WORKBENCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WORKBENCH_PACKAGES=(
  cmake g++ make pkg-config
  libimgui-dev libglfw3-dev libstb-dev libcairo2-dev python3-glad libx11-dev
  libgtest-dev libbenchmark-dev nlohmann-json3-dev libeigen3-dev
  libopenmpi-dev openmpi-bin
  xvfb xauth imagemagick xdotool
  dpkg-dev lintian desktop-file-utils man-db bash-completion
  clang libfuzzer-14-dev
  libavcodec-dev libavformat-dev libavfilter-dev libswscale-dev libavutil-dev ffmpeg
  libyuv-dev
)

workbench_install_packages() {
  local missing=()
  local package
  for package in "${WORKBENCH_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# workbench_build DIR [cmake options...] [-- targets...]: every target unless some are named.
workbench_build() {
  local dir="$1"
  shift
  local options=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  local targets=()
  local target
  for target in "$@"; do
    targets+=(--target "$target")
  done
  cmake -S "$WORKBENCH_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
  cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}

# The window needs no Mesa version overrides: it asks for a core context and builds its shaders
# at the driver's own shading-language version when that is older than theirs. Mesa's on-disk
# shader cache stays off: with several window tests starting at once on a busy machine it once
# reported both shaders compiled and then failed to link them ("vertex shader lacks `main'"),
# and the window drew its scene without them. Two small shaders cost nothing to compile.
workbench_mesa_shader_cache_off() {
  export MESA_SHADER_CACHE_DISABLE="${MESA_SHADER_CACHE_DISABLE:-true}"
}
