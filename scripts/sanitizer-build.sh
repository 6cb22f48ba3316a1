# Sourced by scripts/fuzz.sh and scripts/asan.sh: configures their shared clang build with AddressSanitizer,
# UBSan and the libFuzzer targets into $build (build-fuzz/ unless CORVANE_FUZZ_BUILD_DIR says otherwise).
# lld links its many instrumented programs in about half the time of the default linker. The benchmark programs
# are left to the Release build.
build="${CORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# CORVANE_FUZZ_SECONDS, when set, is the time each fuzz target runs; unset, the build's default applies again.
fuzz_seconds=(-UCORVANE_FUZZ_SECONDS)
if [ -n "${CORVANE_FUZZ_SECONDS:-}" ]; then
  fuzz_seconds=("-DCORVANE_FUZZ_SECONDS=$CORVANE_FUZZ_SECONDS")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" "${fuzz_seconds[@]}" \
  -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld >/dev/null
