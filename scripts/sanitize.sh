#!/usr/bin/env bash
# Builds the test suites with AddressSanitizer and UndefinedBehaviorSanitizer and runs them
# all; then builds the audio and data-access suites with ThreadSanitizer and runs those.
# Run it before submitting work that touches threads or memory. Not part of CI: the two
# extra builds take longer than CI allows.
#   scripts/sanitize.sh [asan|tsan]   (both when not given)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
which="${1:-both}"

configure() { # folder, flags
    if [ ! -f "$1/build.ninja" ]; then
        cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIXORA_BUILD_BENCH=OFF \
            -DCMAKE_CXX_FLAGS="$2" -DCMAKE_C_FLAGS="$2" \
            -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_SHARED_LINKER_FLAGS="$2" \
            -DCMAKE_MODULE_LINKER_FLAGS="$2"
    fi
}

if [ "$which" = both ] || [ "$which" = asan ]; then
    dir=build-asan
    configure "$dir" "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    cmake --build "$dir" --parallel "$(nproc)"
    # Qt's and the decoders' own leaks at exit are not ours to chase here. Left out: the
    # package and screenshot tests (other programs and a display) and the sqlite3 shell
    # test (the shell cannot load an extension built with the sanitizers).
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" \
        -E 'packaging_install|_screenshot|TheSqliteShell'
fi

if [ "$which" = both ] || [ "$which" = tsan ]; then
    dir=build-tsan
    configure "$dir" "-fsanitize=thread -fno-omit-frame-pointer"
    cmake --build "$dir" --parallel "$(nproc)" --target test_audio test_decks test_library test_common
    # Qt, FFmpeg and the other Debian libraries are not built for the thread checker: it sees
    # their calls to the C library (memmove, dup3, pthread_cond_destroy) but not their own
    # locks (Qt's QMutex is a bare futex), so those calls look like races inside the library.
    # Seen so far, none ours: Qt's posted-event list moved by two threads posting (it is
    # guarded by a QMutex), a QThread's internal wait condition destroyed after wait() returned
    # on a flag read under a QMutex, and a started program's descriptor copies made in its
    # child. ignore_noninstrumented_modules leaves out what such a library does itself; its
    # pthread locks still order our threads, and every access of our own code is checked.
    # The test programs also start other programs safely under the checker (see
    # tests/support/spawn/TsanSpawn.cpp).
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1 \
        ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" \
        -R '^(Mix|Decode|BassFrame|Output|Clock|Bpm|Peak|DataAccess|LibraryTest|Ads)' \
        -E 'TheSqliteShell'
fi
echo "sanitize: clean"
