# Sourced by the build scripts: the job count, the stage timer that records to build/times.txt, a
# stage that runs beside the others, the configure steps they share and the slowest objects of a
# tree.
jobs=${POS_JOBS:-$(nproc)}
times=build/times.txt
mkdir -p build

stage() {  # stage <name> <command...>: runs and records the duration
  local name=$1; shift
  local t0=$SECONDS
  "$@"
  echo "$name: $((SECONDS - t0)) s" >> "$times"
}

# A stage that needs little CPU (the truth drive plays in real time) runs beside the next ones:
# background_stage starts it with its output in a log, finish_background_stage waits for it, shows
# the log and records its duration; it fails when the stage failed. The stages beside it run under
# `beside`, at a lower priority, so that it keeps its pace.
background_name=""
background_pid=""
background_log=""
background_t0=0
background_stage() {  # background_stage <name> <log> <command...>
  background_name=$1 background_log=$2
  shift 2
  background_t0=$SECONDS
  { local rc=0; "$@" || rc=$?; echo $((SECONDS - background_t0)) > "$background_log.seconds"; exit $rc; } \
    > "$background_log" 2>&1 &
  background_pid=$!
  trap 'kill "$background_pid" 2>/dev/null || true' EXIT
}
finish_background_stage() {
  local rc=0
  [ -n "$background_pid" ] || return 0
  wait "$background_pid" || rc=$?
  trap - EXIT
  cat "$background_log"
  echo "$background_name: $(cat "$background_log.seconds" 2>/dev/null || echo ?) s" \
       "(beside the stages after it, done $((SECONDS - background_t0)) s after its start)" >> "$times"
  background_pid=""
  return $rc
}
beside() {  # beside <command...>: runs it at a lower priority while a background stage runs
  if [ -n "$background_pid" ]; then nice -n 10 "$@"; else "$@"; fi
}

configure() {  # configure <dir> <compile flags> <cmake options...>: a warning-free debug build
               # linked by lld, log in <dir>.configure.log
  local dir=$1 flags=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$flags" \
        -DCMAKE_C_FLAGS_DEBUG="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DPOS_WERROR=ON "$@" \
        > "$dir.configure.log" || { cat "$dir.configure.log"; return 1; }
}

# The tree of every test binary and every fuzz target: clang, unoptimised (it compiles in half the
# time and the tests still run in seconds), line tables only (the sanitizer reports keep their
# lines), AddressSanitizer and UBSan throughout, libFuzzer coverage in the libraries. Its binaries
# are not position-independent: a quarter of the CPU of linking one went to its dynamic
# relocations, and nothing in this tree is loaded at a random address on purpose.
asan_dir=build/test
configure_asan() {
  configure "$asan_dir" "-O0 -g1 -fno-pie" -DPOS_BUILD_TESTS=ON -DPOS_FUZZ=ON \
            -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld -no-pie"
}

slowest_objects() {  # slowest_objects <dir> [count]: the objects of the tree's last build that
                     # took longest, from its .ninja_log
  local dir=$1 count=${2:-10}
  [ -f "$dir/.ninja_log" ] || return 0
  echo "slowest objects of $dir:"
  awk -F'\t' '!/^#/ && $4 ~ /\.o$/ { t[$4] = ($2 - $1) / 1000 }
              END { for (o in t) printf "%8.1f s  %s\n", t[o], o }' "$dir/.ninja_log" |
    sort -rn | awk -v count="$count" 'NR <= count'  # reads all: head would end sort by SIGPIPE
}
