# Sourced by the build scripts: the job count, the stage timer that records to build/times.txt and
# the configure step they share.
jobs=${POS_JOBS:-$(nproc)}
times=build/times.txt
mkdir -p build

stage() {  # stage <name> <command...>: runs and records the duration
  local name=$1; shift
  local t0=$SECONDS
  "$@"
  echo "$name: $((SECONDS - t0)) s" >> "$times"
}

configure() {  # configure <dir> <cmake options...>: a warning-free -O1 debug build, log in <dir>.configure.log
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
        -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DPOS_WERROR=ON "$@" > "$dir.configure.log" \
    || { cat "$dir.configure.log"; return 1; }
}
