"""Reads the profiler's buffer form and its text dump independently of the
runtime: prints the buffer's frame count, every node but the root (kind, id,
calls, microseconds, its parent's kind and id, -1 -1 for the root), the dump's frame count and
every dump row (name, ms/frame, ms/call, calls/frame)."""
import struct
import sys

buffer_path, dump_path = sys.argv[1], sys.argv[2]
data = open(buffer_path, "rb").read()
frames, = struct.unpack_from("<i", data, 0)
print("buffer_frames", frames)
if frames:
    frame_ms, step_ms, period_ms, count = struct.unpack_from("<fffi", data, 4)
    at = 20
    nodes = []
    for _ in range(count if count >= 2 else 0):
        nodes.append(struct.unpack_from("<IIIii", data, at))
        at += 20
    # Each node's parent, from the first-child and next-sibling links.
    parent = {}
    for index, (_, _, _, child, _) in enumerate(nodes):
        while child >= 0:
            assert child not in parent, "a node linked twice"
            parent[child] = index
            child = nodes[child][4]
    assert sorted(parent) == list(range(1, len(nodes))), "a node outside the tree"
    for index, (key, calls, total, _, _) in enumerate(nodes[1:], 1):
        up = nodes[parent[index]][0]
        up_kind, up_id = (-1, -1) if parent[index] == 0 else (up // 100000, up % 100000)
        print("node", key // 100000, key % 100000, calls, total, up_kind, up_id)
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
