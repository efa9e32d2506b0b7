# Sourced by the build scripts: the job count, the stage timer that records to build/times.txt and
# the configure steps they share.
jobs=${POS_JOBS:-$(nproc)}
times=build/times.txt
mkdir -p build

stage() {  # stage <name> <command...>: runs and records the duration
  local name=$1; shift
  local t0=$SECONDS
  "$@"
  echo "$name: $((SECONDS - t0)) s" >> "$times"
}

configure() {  # configure <dir> <optimisation> <cmake options...>: a warning-free debug build linked
               # by lld, log in <dir>.configure.log
  local dir=$1 opt=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$opt -g1" \
        -DCMAKE_C_FLAGS_DEBUG="$opt -g1" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DPOS_WERROR=ON "$@" \
        > "$dir.configure.log" || { cat "$dir.configure.log"; return 1; }
}

# The tree of every test binary and every fuzz target: clang, unoptimised (it compiles in half the
# time and the tests still run in seconds), AddressSanitizer and UBSan throughout, libFuzzer
# coverage in the libraries.
asan_dir=build/test
configure_asan() {
  configure "$asan_dir" -O0 -DPOS_BUILD_TESTS=ON -DPOS_FUZZ=ON \
            -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14
}
