#!/usr/bin/python3
"""Judges the figures solvane-soak wrote (scripts/soak.sh): prints each
figure and its verdict, then "soak: PASSED" or "soak: FAILED"; the exit
status follows."""
import json
import statistics
import sys


def p99(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.99 * (len(ordered) - 1))))]


def main():
    figures = json.load(open(sys.argv[1]))
    log = open(sys.argv[2], errors="replace").read() if len(sys.argv) > 2 else ""
    failures = []

    def check(ok, text):
        print(("  ok    " if ok else "  FAIL  ") + text)
        if not ok:
            failures.append(text)

    asked, ran = figures["frames_asked"], figures["frames_run"]
    check(ran >= asked and figures["status"] == 0, f"frames run {ran} of {asked}, exit status {figures['status']}")
    errors = [line for line in log.splitlines() if "ERROR" in line]
    check(not errors, f"{len(errors)} error lines in the game's log" + (f" (first: {errors[0][:100]})" if errors else ""))
    # One line goes out every 30 frames; a demo that ends every 240 frames
    # (restarted by the host) has seven answered in each game.
    restarts = log.count("###game_end###")
    expected = ran * 7 // 241 if restarts else ran // 30 - 2
    echoes = log.count(" came back, ")
    check(echoes >= expected, f"{echoes} network echoes came back ({expected} expected, {restarts} game ends)")

    # Resident size: the second half must level off.
    resident = [r for r in figures["resident"] if r > 0]
    if len(resident) >= 4:
        half = resident[len(resident) // 2:]
        growth = (half[-1] - half[0]) / half[0]
        peak = (max(half) - half[0]) / half[0]
        mib = 1 << 20
        check(growth < 0.01,
              f"resident size {resident[0] / mib:.1f} MiB at the first sample, {half[0] / mib:.1f} MiB at half way, "
              f"{half[-1] / mib:.1f} MiB at the end: the last half grows {growth * 100:+.2f}% (peak {peak * 100:+.2f}%)")
    else:
        check(False, f"only {len(resident)} resident size samples")

    # With restarts: what the runtime's own allocator holds as each game
    # starts (its start-up line) must level off too, game after game.
    starts = [int(line.split()[-1]) for line in log.splitlines() if line.startswith("MemoryManager allocated: ")][1:]
    if len(starts) >= 8:
        half = starts[len(starts) // 2:]
        growth = (half[-1] - half[0]) / half[0]
        check(growth < 0.01, f"allocated at each game's start: {starts[0]} bytes at the first restart, {half[0]} at "
                             f"half way, {half[-1]} at the last of {len(starts)}: the last half grows {growth * 100:+.2f}%")

    # Handles: nothing left over once the run ends, nor gained while it runs.
    before, after = figures["before"], figures["after"]
    first, last = figures["first_sample"], figures["last_frame"]
    for kind in ("descriptors", "sockets"):
        check(after[kind] <= before[kind], f"{kind}: {before[kind]} before the run, {after[kind]} after")
        check(last[kind] <= first[kind],
              f"{kind} while running: {first[kind]} at the first sample, {last[kind]} at the last frame")
    check(after["threads"] <= max(before["threads"], first["threads"]),
          f"threads: {before['threads']} before, {first['threads']} at the first sample, "
          f"{last['threads']} at the last frame, {after['threads']} after")

    # Frame time p99 per window of 10,000 frames (a tenth of the run when
    # shorter). Judged on the game thread's processor time: on a shared
    # machine the wall clock's tail is mostly waits for a processor, which
    # come and go with the neighbours' load. The wall clock is shown too.
    window = 10000 if ran >= 100000 else max(1, ran // 10)

    def windows(key):
        micros = figures[key][:ran]
        return [p99(micros[i:i + window]) for i in range(0, len(micros) - window + 1, window)], micros

    wall, wall_micros = windows("frame_micros")
    print(f"  info  wall-clock frame time p99 per {window}-frame window (µs): {wall}; "
          f"mean frame {statistics.mean(wall_micros):.0f} µs")
    p99s, micros = windows("frame_cpu_micros")
    if len(p99s) >= 4:
        middle = statistics.median(p99s)
        firsthalf = statistics.median(p99s[:len(p99s) // 2])
        lasthalf = statistics.median(p99s[len(p99s) // 2:])
        # Flat: the last half's windows no slower than the first half's (a
        # fifth and a quarter of a millisecond allowed), and no window past
        # twice the median (and half a millisecond).
        flat = lasthalf <= firsthalf * 1.2 + 250 and max(p99s) <= middle * 2 + 500
        check(flat, f"game-thread frame time p99 per {window}-frame window (µs): {p99s}; median {middle:.0f}, "
                    f"first half {firsthalf:.0f}, last half {lasthalf:.0f}; mean frame {statistics.mean(micros):.0f} µs")
    else:
        check(False, f"only {len(p99s)} frame time windows")

    print("soak: PASSED" if not failures else f"soak: FAILED ({len(failures)} checks)")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
