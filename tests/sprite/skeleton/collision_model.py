"""Independent model of collisions with a skeleton's bounding-box polygons.

Reads a skeleton JSON file and a request (JSON) and prints, per probe, whether
it touches the polygons of the setup pose placed in the room, and whether the
case is clear of the edge (so that float rounding cannot decide it).

Pose: {x, y, sx, sy, angle}: bone world transforms from the setup pose with
the skeleton scaled by (sx, sy), y flipped to point down, turned by minus
angle about the origin and moved to (x, y). Probes (room coordinates):
  point {p}        inside a polygon
  segment {a, b}   crosses a polygon's outline
  rect {a, b}      overlaps a polygon (neither holding the other whole)
  pixels {c, w, h} a solid w x h block whose top-left is c - (w/2, h/2):
                   one of its whole-number points inside a polygon
  pose {pose}      another pose's polygons cross these (neither holding the
                   other whole)
"""
import json
import math
import sys


def bone_worlds(skel, sx, sy):
    bones, out, index = skel.get("bones", []), [], {}
    for i, b in enumerate(bones):
        index[b["name"]] = i
        r = b.get("rotation", 0.0)
        bx, by = b.get("scaleX", 1.0), b.get("scaleY", 1.0)
        c, s = math.cos(math.radians(r)), math.sin(math.radians(r))
        local = [c * bx, -s * by, s * bx, c * by, b.get("x", 0.0), b.get("y", 0.0)]
        if "parent" not in b:
            a, bb, cc, d, x, y = local
            out.append([a * sx, bb * sx, cc * sy, d * sy, x * sx, y * sy])
            continue
        pa, pb, pc, pd, px, py = out[index[b["parent"]]]
        a, bb, cc, d, x, y = local
        out.append([pa * a + pb * cc, pa * bb + pb * d, pc * a + pd * cc, pc * bb + pd * d,
                    pa * x + pb * y + px, pc * x + pd * y + py])
    return out, index


def polygons(skel, pose):
    worlds, index = bone_worlds(skel, pose["sx"], -pose["sy"])
    skin = next(s for s in skel["skins"] if s["name"] == "default")["attachments"]
    th = math.radians(-pose["angle"])
    c, s = math.cos(th), math.sin(th)
    result = []
    for slot in skel["slots"]:
        att = skin.get(slot["name"], {}).get(slot.get("attachment"))
        if not att or att.get("type") != "boundingbox":
            continue
        a, b, cc, d, wx, wy = worlds[index[slot["bone"]]]
        v = att["vertices"]
        poly = []
        for k in range(0, len(v), 2):
            x, y = a * v[k] + b * v[k + 1] + wx, cc * v[k] + d * v[k + 1] + wy
            poly.append((pose["x"] + x * c - y * s, pose["y"] + x * s + y * c))
        result.append(poly)
    return result


def signed_distance(poly, p):
    """Distance from p to the outline, positive inside (convex or not)."""
    inside, best = False, math.inf
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i - 1], poly[i]
        if (y1 > p[1]) != (y2 > p[1]) and p[0] < x1 + (p[1] - y1) / (y2 - y1) * (x2 - x1):
            inside = not inside
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((p[0] - x1) * dx + (p[1] - y1) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(p[0] - x1 - t * dx, p[1] - y1 - t * dy))
    return best if inside else -best


def segments_cross(p, q, r, s):
    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    d1, d2, d3, d4 = cross(r, s, p), cross(r, s, q), cross(p, q, r), cross(p, q, s)
    return (d1 > 0) != (d2 > 0) and (d3 > 0) != (d4 > 0)


def outline_samples(poly, step=0.25):
    n = len(poly)
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i - 1], poly[i]
        k = max(1, int(math.hypot(x2 - x1, y2 - y1) / step))
        for j in range(k + 1):
            yield (x1 + (x2 - x1) * j / k, y1 + (y2 - y1) * j / k)


def outlines_meet(a, b):
    """Whether outlines a and b cross, and the depth of the case: how far the
    deepest outline point of one lies inside the other, or how far apart
    they stay."""
    deepest = max(max(signed_distance(b, p) for p in outline_samples(a)),
                  max(signed_distance(a, p) for p in outline_samples(b)))
    whole = all(signed_distance(b, p) > 0 for p in outline_samples(a)) or \
        all(signed_distance(a, p) > 0 for p in outline_samples(b))
    return deepest > 0, abs(deepest), whole


def judge(skel, request, probe):
    polys = polygons(skel, request["poses"][probe["against"]])
    kind = probe["kind"]
    if kind == "point":
        d = max(signed_distance(poly, probe["p"]) for poly in polys)
        return d > 0, abs(d) >= 0.5
    if kind == "segment":
        a, b = probe["a"], probe["b"]
        hit = any(segments_cross(a, b, poly[i - 1], poly[i]) for poly in polys for i in range(len(poly)))
        ends = min(abs(signed_distance(poly, p)) for poly in polys for p in (a, b))
        depth = max(signed_distance(poly, p) for poly in polys for p in outline_samples([a, b]))
        inside = all(signed_distance(poly, p) > 0 for poly in polys for p in (a, b))
        return hit, ends >= 1 and abs(depth) >= 1 and not inside
    if kind == "rect":
        (x1, y1), (x2, y2) = probe["a"], probe["b"]
        rect = [(x1, y1), (x2, y1), (x2, y2), (x1, y2)]
        verdicts = [outlines_meet(rect, poly) for poly in polys]
        return any(v[0] for v in verdicts), all(v[1] >= 1 and not v[2] for v in verdicts)
    if kind == "pixels":
        cx, cy = probe["c"]
        left, top = cx - probe["w"] // 2, cy - probe["h"] // 2
        points = [(left + i, top + j) for i in range(probe["w"]) for j in range(probe["h"])]
        ds = [signed_distance(poly, p) for poly in polys for p in points]
        return max(ds) > 0, min(abs(d) for d in ds) >= 0.25
    if kind == "pose":
        others = polygons(skel, request["poses"][probe["pose"]])
        verdicts = [outlines_meet(o, poly) for o in others for poly in polys]
        return any(v[0] for v in verdicts), all(v[1] >= 1 and not v[2] for v in verdicts)
    raise ValueError(kind)


def main():
    skel = json.load(open(sys.argv[1]))
    request = json.load(open(sys.argv[2]))
    out = {"cases": [], "boxes": []}
    for pose in request["poses"]:
        pts = [p for poly in polygons(skel, pose) for p in poly]
        out["boxes"].append([min(p[0] for p in pts), min(p[1] for p in pts),
                             max(p[0] for p in pts), max(p[1] for p in pts)])
    for probe in request["probes"]:
        hit, clear = judge(skel, request, probe)
        out["cases"].append({"hit": hit, "clear": clear})
    json.dump(out, sys.stdout)


main()
