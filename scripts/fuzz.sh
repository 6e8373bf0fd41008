#!/usr/bin/env bash
# Feeds the decoders damaged songs for a time budget and keeps every crash,
# hang, memory blow-up or unfit sample as a reproducer.
#
#   scripts/fuzz.sh [MINUTES] [OUTDIR]        (default 20 minutes, build-fuzz/run)
#
# Builds tests/fuzz/AudioFuzz.cpp with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, makes a short song in every format
# the decoders take (the encoders come from scripts/setup.sh; Monkey's Audio is
# the committed test file), then runs batches of mutants format after format,
# one process at a time, until the budget is spent. Each mutant is opened, read
# to the end and sought; the driver's watchdog ends a batch whose mutant takes
# longer than 30 s or more than 64 MB beyond the intact song, and a batch that
# dies any other way (sanitizer report, signal, the outer time limit) has its
# mutant kept here as well. OUTDIR/findings holds the reproducers with their
# logs, OUTDIR/summary.txt the mutants tried per format.
set -uo pipefail

minutes=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
out=${2:-$build/run}
batch=${FUZZ_BATCH:-40}
jobs=${FUZZ_JOBS:-2}

sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIXORA_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null || exit 1
cmake --build "$build" --target audio_fuzz --parallel "$jobs" || exit 1
driver="$build/tests/fuzz/audio_fuzz"

mkdir -p "$out/fixtures" "$out/findings"
fx="$out/fixtures"
# Eight seconds of a tone over quiet noise with a click every half second:
# every codec has real work to do, and each mutant runs quickly.
if [ ! -f "$fx/song.wav" ]; then
    ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=8:sample_rate=44100" \
        -f lavfi -i "anoisesrc=duration=8:amplitude=0.05:sample_rate=44100:seed=7" \
        -f lavfi -i "aevalsrc=exprs='0.8*sin(2*PI*2000*t)*lt(mod(t\,0.5)\,0.01)':duration=8:sample_rate=44100" \
        -filter_complex "[0][1][2]amix=inputs=3:normalize=0,pan=stereo|c0=c0|c1=0.7*c0" \
        -c:a pcm_s16le "$fx/song.wav" || exit 1
    ffmpeg -v error -y -i "$fx/song.wav" -c:a pcm_f32le "$fx/float.wav"
    lame --quiet -b 128 "$fx/song.wav" "$fx/song.mp3"
    ffmpeg -v error -y -i "$fx/song.wav" -c:a mp2 -b:a 192k "$fx/song.mp2"
    oggenc --quiet -q 3 -o "$fx/song.ogg" "$fx/song.wav"
    mpcenc --silent --standard "$fx/song.wav" "$fx/song.mpc"
    ffmpeg -v error -y -i "$fx/song.wav" -c:a aac -b:a 128k -movflags +faststart "$fx/song.m4a"
    ffmpeg -v error -y -i "$fx/song.wav" -c:a aac -b:a 96k "$fx/tail.m4a"
    ffmpeg -v error -y -i "$fx/song.wav" -c:a aac -b:a 128k -f adts "$fx/song.aac"
    ffmpeg -v error -y -i "$fx/song.wav" -c:a wmav2 -b:a 128k "$fx/song.wma"
    cp "$root/tests/mixora/audio/data/onset-tone.ape" "$fx/song.ape"
fi
fixtures=()
for f in "$fx"/*; do
    [ -s "$f" ] && fixtures+=("$f")
done

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:hard_rss_limit_mb=1536:malloc_context_size=20"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
declare -A tried
declare -A next
seed=$(date +%s)
end=$(($(date +%s) + minutes * 60))
started=$(date +%s)
log="$out/batch.log"

while [ "$(date +%s)" -lt "$end" ]; do
    for f in "${fixtures[@]}"; do
        [ "$(date +%s)" -lt "$end" ] || break
        name=$(basename "$f")
        first=${next[$name]:-0}
        # The outer limit catches a hang the driver's own watchdog cannot see.
        timeout -s KILL 900 "$driver" batch "$f" "$seed" $((first + batch)) "$out/$name" "$first" \
            >"$log" 2>&1
        rc=$?
        last=$(grep -o '^mutant [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
        last=${last:-$((first - 1))}
        tried[$name]=$((${tried[$name]:-0} + last - first + 1))
        grep '^FINDING' "$log" >>"$out/findings.txt"
        if [ "$rc" -eq 3 ]; then
            # The driver's watchdog kept the reproducer and said so (above).
            cp "$log" "$out/findings/watchdog-${name%.*}-$seed-$last.log"
            next[$name]=$((last + 1))
        elif [ "$rc" -ne 0 ]; then
            kind=crash
            [ "$rc" -eq 137 ] && kind=hang
            keep="$out/findings/$kind-${name%.*}-$seed-$last.${name##*.}"
            cp "$out/$name/current.${name##*.}" "$keep" 2>/dev/null
            cp "$log" "$keep.log"
            echo "FINDING $kind $keep (status $rc)" | tee -a "$out/findings.txt"
            next[$name]=$((last + 1))
        else
            next[$name]=$((first + batch))
        fi
        cp "$out/$name"/findings/* "$out/findings/" 2>/dev/null
        rm -rf "$out/$name/findings"
    done
done

{
    echo "ran $(( ($(date +%s) - started) / 60 )) min $(( ($(date +%s) - started) % 60 )) s, seed $seed"
    total=0
    for f in "${fixtures[@]}"; do
        name=$(basename "$f")
        echo "$name: ${tried[$name]:-0} mutants"
        total=$((total + ${tried[$name]:-0}))
    done
    echo "total: $total mutants"
    echo "findings: $(cat "$out/findings.txt" 2>/dev/null | grep -c '^FINDING')"
} | tee "$out/summary.txt"
