# Sourced by scripts/fuzz.sh and scripts/asan.sh: configures their shared clang build with AddressSanitizer,
# UBSan and the libFuzzer targets into $build (build-fuzz/ unless CORVANE_FUZZ_BUILD_DIR says otherwise).
# lld links its many instrumented programs in about half the time of the default linker.
build="${CORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld >/dev/null
