"""Reads the profiler's buffer form and its text dump independently of the
runtime: prints the buffer's frame count, every node record, the dump's frame
count and every dump row (name, ms/frame, ms/call, calls/frame)."""
import struct
import sys

buffer_path, dump_path = sys.argv[1], sys.argv[2]
data = open(buffer_path, "rb").read()
frames, = struct.unpack_from("<i", data, 0)
print("buffer_frames", frames)
if frames:
    frame_ms, step_ms, period_ms, count = struct.unpack_from("<fffi", data, 4)
    at = 20
    for _ in range(count if count >= 2 else 0):
        key, calls, total, child, sibling = struct.unpack_from("<IIIii", data, at)
        at += 20
        print("node", key // 100000, key % 100000, calls, total, child, sibling)
    if count >= 2:
        end, = struct.unpack_from("<I", data, at)
        assert end == 0 and at + 4 == len(data), "bad end of buffer"
    print("step_ms", "%.3f" % step_ms, "frame_ms", "%.3f" % frame_ms)

lines = open(dump_path).read().split("\n")
for line in lines:
    if line.startswith("Frame Count:"):
        print("dump_frames", int(line.split()[-1]))
rows = lines[lines.index(next(l for l in lines if l.startswith("CALL"))) + 1:]
for row in rows:
    if not row.strip():
        continue
    parts = row.split()
    name, per_frame, per_call, calls_per_frame = " ".join(parts[:-3]), parts[-3], parts[-2], parts[-1]
    print("row", name, per_frame, per_call, calls_per_frame)
