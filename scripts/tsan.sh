#!/usr/bin/env bash
# Builds the tests of the runtime's threaded code with ThreadSanitizer in
# build/tsan and runs them; every data race or lock-order fault it finds is
# printed and fails the run. Run it before landing threaded code. It is not
# part of test.sh: the build is a third one, and the runs are slow.
#
#   scripts/tsan.sh            build, then run every entry below
#   scripts/tsan.sh core data  only the entries of these programs
#
# JOBS sets the build's parallel jobs (3 by default).
set -euo pipefail
cd "$(dirname "$0")/.."

# The suites that start threads: "program gtest-filter", the program being
# build/tsan/tests/solvane_<program>_tests. Add a line for new threaded
# code.
TSAN_SUITES=(
  # Job manager: workers that start on demand and end when idle; work split
  # into parts that the workers claim beside the caller.
  "core JobManagerWorkers.*:JobManagerTest.*:JobPartsTest.*"
  # The game file read in slices on the job manager's workers.
  "core LargeFileReadTest.*"
  # Particle lists stepped in parts on the job manager's workers.
  "physics ParticleStepPaths.*"
  # Memory manager: per-thread cell caches, cells freed on other threads;
  # and foreign pointers, in front of which this sanitizer's allocator maps
  # nothing.
  "core MemoryManagerTest.Concurrent*:MemoryManagerTest.CellsCrossingThreads*:MemoryManagerTest.FiguresIncludeThreadCaches*:MemoryManagerStartTest.*:MemoryManagerTest.IsAllocatedOnlyForLiveLargeBlocks:MemoryManagerTest.ForeignPointersAreNeverJudgedByTheBytesInFront"
  # The collector thread, its read-ahead, its frees handed back and the
  # root set tables it makes ahead.
  "core CollectorTest.*:CollectorStepReserve.*:CollectorReadAhead*:CollectorSoak.*:CollectorYoungTest.*:CollectorSpareBlocksTest.*:ObjectBaseTest.CollectorThread*:Values.StringReleasesOnSeveralThreadsAtOnceLoseNone"
  # The collector thread in running games: what they drop (structs and
  # their arrays, weak references, methods, cameras' scripts, effect
  # structs) freed on it while the game thread runs on, and the
  # end-of-game collection of a game started again in the same process.
  "core CollectorGame.*"
  "lib TypeConversionGame.*"
  "room CameraScriptsGame.*:LayerEffectsGame.EffectStructsFromConstructorScripts:LayerFunctionsGame.AMethodSetAsABeginScriptOutlivesCollections"
  "runner GameLife.RestartCollectsWhatTheEndedGameDropped:RestartMemory.*"
  # Mutex, SLock, CThread, sleeps woken from another thread.
  "core MutexTest.*:SLockTest.*:CThreadTest.*:TimingSleepTest.*"
  # A game run on a thread of its own.
  "core Nursery.*"
  # Tables of system libraries opened by whichever thread asks first.
  "core SystemLibraries.*"
  # The containers' lock "DsMutex" and the maps other threads touch.
  "data DsMutexTest.*:DsMapDirectTest.*:DsMapTest.*:SecureMap*"
  # Asynchronous requests, buffer saves and loads, zip archives: job workers
  # hand their results back to the main thread.
  "data AsyncRequests.*:BufferAsyncGame.*:ZipGame.*:ZipPaths.*"
  # Images decoded on the job manager.
  "gfx ImageFormats.*:TextureScale.*:TextureGroupGame.*"
  # The audio library: the null device's and SDL's mixing threads against
  # the game thread's calls, the capture ring between two threads, effect
  # parameters changed while a mixing thread runs the buses.
  "audio DeviceTest.*:AudioRingBuffer.*:AudioLibraryHooks.*:BusMixerThreads.*"
  # The decoder threads, their buffer queues and the end-of-playback records
  # the mixer's thread reports into.
  "audio DecodingTasks.*:DecoderSuspension.*:BufferQueues.*:EndOfPlayback.*"
  # The decoder threads and their locks made through the host's hook
  # tables, and the voices remade while the decoders run.
  "audio QxalHooks.*:QxalVoiceCount.*"
  # Voices on the library's sources: streamed voices fed by the decoder
  # threads while the null device mixes on its own (SOLVANE_VOICE_SOAK_SECONDS
  # sets the random run's length), the engine's decoder pool and suspension.
  "audio Voices.*:VoiceEngine.*:StreamedVoices.*:StreamedVoiceSoak.*:StreamedVoiceMixerSide.*"
  # Sync groups whose streamed tracks the decoder threads feed.
  "audio SyncGroups.*:StreamedSyncGroups.*"
  # The library interface: bus and effect parameters and slots changed by
  # handle, and queue pieces queued and handed back, while a mixing thread
  # runs.
  "audio BusEffectApi.ParametersChange*:Queues.PiecesQueuedAndFreedWhileTheMixRuns"
  # Audio groups loaded on loader threads of their own.
  "audio QxalGroups.*:InterfaceIds.AudioGroups*:AudioGroupGame.*"
  # The front end's threads made through the runtime's own thread and lock
  # services; games playing, stealing and routing voices through buses and
  # effects while the headless device mixes on its own thread.
  "audio AudioFront.*:MixGame.*:VoiceStealingGame.*"
  # Skeleton sprites read and parsed on job workers, several at once.
  "sprite SkeletonAddExt.*"
  # Images added from files while the game runs, decoded on job workers.
  # Nine-slice structs dropped every frame while the collector thread runs.
  "sprite SpriteAddExtGame.*:NineSliceGame.*"
  # HTTP: libcurl on its worker thread, notifications handed to the frame.
  "net HttpFunctionsGame.*:HttpsGame.*:HttpSpriteGame.*"
  # Sockets: served on the game thread, with peers on test threads and in
  # other processes (TCP, UDP, WebSocket, TLS, reliable UDP, broadcasts,
  # the wallpaper link, rollback sessions over loopback).
  "net NetworkGame.*:WebSocket.*:Tls.*:ReliableUdp.*:Broadcast*:WallpaperLink*:HttpTransport.*:RollbackSession.*:RollbackGame.*"
  # Video: FFmpeg decoding on the player's worker, frames taken, seeks and
  # stops asked for on the main thread.
  "platform VideoPlayer.*:VideoGame.*"
  # The web view's page: the opener waited for on a thread of its own,
  # whose end posts the closing event.
  "platform WebView.*"
  # The opener's child waited for on a thread of its own.
  "platform DesktopOpen.*"
  # The headless sound device's mixing thread stopped and started again
  # while the application is away, the game reading voices meanwhile.
  "platform AppLife.*"
  # The debug server: a debugger on another thread pauses, steps and reads
  # the game while it runs.
  "debug DebuggerLink.*"
  # The overlay's log, which any thread that logs appends to.
  "debug OverlayLog.*"
  # The demo as a player runs it: the collector thread, job workers, the
  # audio device's mixing and the decoder threads, and the loopback echo,
  # all at once.
  "tools DemoGame.*"
)

wanted=("$@")
entries=()
for entry in "${TSAN_SUITES[@]}"; do
  program=${entry%% *}
  if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" $program "* ]]; then entries+=("$entry"); fi
done
if [ ${#entries[@]} -eq 0 ]; then
  echo "tsan.sh: no entry for: ${wanted[*]}" >&2
  exit 2
fi

targets=()
for entry in "${entries[@]}"; do
  t="solvane_${entry%% *}_tests"
  [[ " ${targets[*]-} " == *" $t "* ]] || targets+=("$t")
done

start=$(date +%s)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLVANE_TSAN=ON -DSOLVANE_TESTS=ON >/dev/null
cmake --build build/tsan -j "${JOBS:-3}" --target "${targets[@]}"
built=$(date +%s)

# Every report is printed (not only the first), and the program's exit
# status says whether there was one.
# The suppressions name reports that come from the system libraries' own
# locking (see the file).
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4 suppressions=$PWD/scripts/tsan-suppressions.txt ${TSAN_OPTIONS:-}"
export SOLVANE_SOURCE_DIR="$PWD"
logs=build/tsan/tsan-logs
rm -rf "$logs" && mkdir -p "$logs"
passed=0
failed=0
n=0
for entry in "${entries[@]}"; do
  program=${entry%% *}
  filter=${entry#* }
  n=$((n + 1))
  log="$logs/$n-$program.log"
  echo "== $program --gtest_filter=$filter"
  status=0
  (cd build/tsan/tests && "./solvane_${program}_tests" "--gtest_filter=$filter") >"$log" 2>&1 || status=$?
  races=$(grep -c '^WARNING: ThreadSanitizer:' "$log" || true)
  tests=$(grep -Eo '^\[==========\] [0-9]+ tests? from' "$log" | tail -1 | grep -Eo '[0-9]+' || echo 0)
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    echo "   ok: $tests tests, no report"
  else
    failed=$((failed + 1))
    echo "   FAILED (status $status): $tests tests, $races ThreadSanitizer reports; log: $log"
    grep -E '^(WARNING: ThreadSanitizer:|SUMMARY: ThreadSanitizer:|\[  FAILED  \])' "$log" | sort | uniq -c | sed 's/^/     /'
  fi
done
end=$(date +%s)
echo "tsan: build $((built - start)) s, runs $((end - built)) s"
echo "tsan: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
