"""Independent model of skeleton posing, used by the skeleton tests.

Reads a skeleton JSON file, its atlas and a request (JSON) and prints, per
requested pose, every bone's local values and world transform, every slot's
colours, attachment, deform and world vertices, and the draw order; per
requested event window, the events fired. Formulas: bone world transforms
per inherit mode, region corners, weighted meshes, curves sampled at nine
points, crossfades as lerps between the two animations' values.
"""
import json
import math
import sys

import numpy as np


def hex_colour(text, n):
    return [int(text[2 * i:2 * i + 2], 16) / 255.0 for i in range(n)]


def wrap180(d):
    return d - math.floor((d + 180.0) / 360.0) * 360.0


class Model:
    def __init__(self, skel, atlas_text):
        self.skel = skel
        self.bones = skel.get("bones", [])
        self.bone_index = {b["name"]: i for i, b in enumerate(self.bones)}
        self.slots = skel.get("slots", [])
        self.slot_index = {s["name"]: i for i, s in enumerate(self.slots)}
        self.skin = {}
        for skin in skel.get("skins", []):
            if skin["name"] == "default":
                self.skin = skin.get("attachments", {})
        self.regions, self.page = self.read_atlas(atlas_text)

    # Atlas -------------------------------------------------------------
    def read_atlas(self, text):
        regions, page, current = {}, None, None
        for raw in text.split("\n"):
            line = raw.strip()
            if not line:
                current = None
                continue
            if ":" not in line:
                if page is None:
                    page = {"name": line}
                else:
                    current = {"name": line, "rotate": 0}
                    regions[line] = current
                continue
            key, value = [p.strip() for p in line.split(":", 1)]
            items = [v.strip() for v in value.split(",")]
            target = current if current is not None else page
            if key == "rotate":
                target["rotate"] = 90 if items[0] == "true" else 0 if items[0] == "false" else int(items[0])
            else:
                try:
                    target[key] = [float(v) for v in items]
                except ValueError:
                    target[key] = items
        return regions, page

    # Setup values ------------------------------------------------------
    def bone_setup(self, i):
        b = self.bones[i]
        return {"x": b.get("x", 0.0), "y": b.get("y", 0.0), "rotation": b.get("rotation", 0.0),
                "scaleX": b.get("scaleX", 1.0), "scaleY": b.get("scaleY", 1.0),
                "shearX": b.get("shearX", 0.0), "shearY": b.get("shearY", 0.0)}

    def slot_setup(self, i):
        s = self.slots[i]
        light = hex_colour(s.get("color", "ffffffff"), 4)
        dark = hex_colour(s["dark"], 3) if "dark" in s else [0.0, 0.0, 0.0]
        return {"light": light, "dark": dark, "attachment": s.get("attachment")}

    def attachment(self, slot, name):
        if name is None:
            return None
        return self.skin.get(self.slots[slot]["name"], {}).get(name)

    # Curves --------------------------------------------------------------
    @staticmethod
    def key_at(keys, t):
        i = -1
        for k, key in enumerate(keys):
            if key.get("time", 0.0) <= t:
                i = k
        return i

    def curve_value(self, keys, i, t, j, v0, v1):
        """Value j between key i and i+1 (v0, v1 its values at the keys)."""
        t0, t1 = keys[i].get("time", 0.0), keys[i + 1].get("time", 0.0)
        curve = keys[i].get("curve")
        if curve == "stepped":
            return v0
        if isinstance(curve, list):
            cx1, cy1, cx2, cy2 = curve[4 * j:4 * j + 4]
            s = np.arange(1, 10) / 10.0
            xs = (1 - s) ** 3 * t0 + 3 * (1 - s) ** 2 * s * cx1 + 3 * (1 - s) * s ** 2 * cx2 + s ** 3 * t1
            ys = (1 - s) ** 3 * v0 + 3 * (1 - s) ** 2 * s * cy1 + 3 * (1 - s) * s ** 2 * cy2 + s ** 3 * v1
            return float(np.interp(t, np.concatenate(([t0], xs, [t1])), np.concatenate(([v0], ys, [v1]))))
        f = (t - t0) / (t1 - t0) if t1 > t0 else 0.0
        return v0 + (v1 - v0) * f

    def sample(self, keys, t, getter):
        """Values of a key list at t, or None before the first key."""
        i = self.key_at(keys, t)
        if i < 0:
            return None
        a = getter(keys[i])
        if i == len(keys) - 1:
            return a
        b = getter(keys[i + 1])
        return [self.curve_value(keys, i, t, j, a[j], b[j]) for j in range(len(a))]

    # One animation's values ----------------------------------------------
    def animation_values(self, name, t):
        """{property: value} of every property the animation keys, at t
        (setup values before a timeline's first key)."""
        anim = self.skel["animations"][name]
        out = {}
        for bone_name, timelines in anim.get("bones", {}).items():
            bi = self.bone_index[bone_name]
            setup = self.bone_setup(bi)
            for kind, keys in timelines.items():
                def put(prop, value, base, relative=True, mul=False):
                    if value is None:
                        out[(bi, prop)] = base
                    else:
                        out[(bi, prop)] = base * value if mul else base + value
                if kind == "rotate":
                    v = self.sample(keys, t, lambda k: [k.get("value", 0.0)])
                    put("rotation", v and v[0], setup["rotation"])
                elif kind in ("translate", "scale", "shear"):
                    d = 1.0 if kind == "scale" else 0.0
                    v = self.sample(keys, t, lambda k: [k.get("x", d), k.get("y", d)])
                    px, py = {"translate": ("x", "y"), "scale": ("scaleX", "scaleY"), "shear": ("shearX", "shearY")}[kind]
                    put(px, v and v[0], setup[px], mul=kind == "scale")
                    put(py, v and v[1], setup[py], mul=kind == "scale")
                else:
                    prop = {"translatex": "x", "translatey": "y", "scalex": "scaleX", "scaley": "scaleY",
                            "shearx": "shearX", "sheary": "shearY"}[kind]
                    d = 1.0 if kind.startswith("scale") else 0.0
                    v = self.sample(keys, t, lambda k: [k.get("value", d)])
                    put(prop, v and v[0], setup[prop], mul=kind.startswith("scale"))
        for slot_name, timelines in anim.get("slots", {}).items():
            si = self.slot_index[slot_name]
            setup = self.slot_setup(si)
            for kind, keys in timelines.items():
                if kind == "attachment":
                    i = self.key_at(keys, t)
                    out[(si, "attachment")] = setup["attachment"] if i < 0 else keys[i].get("name")
                    continue
                if kind == "rgba":
                    v = self.sample(keys, t, lambda k: hex_colour(k["color"], 4))
                    props = ["r", "g", "b", "a"]
                elif kind == "rgb":
                    v = self.sample(keys, t, lambda k: hex_colour(k["color"], 3))
                    props = ["r", "g", "b"]
                elif kind == "alpha":
                    v = self.sample(keys, t, lambda k: [k.get("value", 0.0)])
                    props = ["a"]
                elif kind == "rgba2":
                    v = self.sample(keys, t, lambda k: hex_colour(k["light"], 4) + hex_colour(k["dark"], 3))
                    props = ["r", "g", "b", "a", "dr", "dg", "db"]
                base = setup["light"] + setup["dark"]
                names = ["r", "g", "b", "a", "dr", "dg", "db"]
                for j, p in enumerate(props):
                    out[(si, p)] = base[names.index(p)] if v is None else v[j]
        deforms = []
        for skin in anim.get("deform", {}).values():
            for slot_name, atts in skin.items():
                for att_name, keys in atts.items():
                    deforms.append((slot_name, att_name, keys))
        for skin in anim.get("attachments", {}).values():
            for slot_name, atts in skin.items():
                for att_name, body in atts.items():
                    if "deform" in body:
                        deforms.append((slot_name, att_name, body["deform"]))
        for slot_name, att_name, keys in deforms:
            si = self.slot_index[slot_name]
            att = self.attachment(si, att_name)
            setup = self.setup_deform(att)

            def shape(k):
                d = [0.0] * len(setup)
                verts = k.get("vertices")
                if verts is not None:
                    o = k.get("offset", 0)
                    d[o:o + len(verts)] = verts
                return [a + b for a, b in zip(setup, d)]
            i = self.key_at(keys, t)
            if i < 0:
                value = None  # before the first key: no deform, the setup shape
            elif i == len(keys) - 1:
                value = shape(keys[i])
            else:
                f = self.curve_value(keys, i, t, 0, 0.0, 1.0)
                a, b = shape(keys[i]), shape(keys[i + 1])
                value = [x + (y - x) * f for x, y in zip(a, b)]
            out[(si, "deform", att_name)] = value
        if "drawOrder" in anim:
            keys = anim["drawOrder"]
            i = self.key_at(keys, t)
            out["drawOrder"] = self.draw_order(keys[i].get("offsets") if i >= 0 else None)
        return out

    def weighted(self, att):
        n = 2 * len(att["uvs"]) // 2 if "uvs" in att else 2 * att.get("vertexCount", 0)
        return len(att["vertices"]) != n

    def setup_deform(self, att):
        if self.weighted(att):
            v, i, count = att["vertices"], 0, 0
            while i < len(v):
                n = int(v[i])
                count += n
                i += 1 + 4 * n
            return [0.0] * (2 * count)
        return list(att["vertices"])

    def draw_order(self, offsets):
        n = len(self.slots)
        if offsets is None:
            return list(range(n))
        order = [-1] * n
        listed = set()
        for o in offsets:
            s = self.slot_index[o["slot"]]
            order[s + o.get("offset", 0)] = s
            listed.add(s)
        rest = iter([s for s in range(n) if s not in listed])
        return [s if s >= 0 else next(rest) for s in order]

    # Posing --------------------------------------------------------------
    def pose(self, request):
        """Local values and slot state for one pose request."""
        bones = [self.bone_setup(i) for i in range(len(self.bones))]
        slots = [self.slot_setup(i) for i in range(len(self.slots))]
        for s in slots:
            s["deform"] = None
        order = list(range(len(self.slots)))
        if "anim" in request:
            values = self.animation_values(request["anim"], self.anim_time(request["anim"], request["time"], request.get("loop", False)))
            mixed = dict(values)
        else:
            fv = self.animation_values(request["from"], self.anim_time(request["from"], request["fromTime"], True))
            tv = self.animation_values(request["to"], self.anim_time(request["to"], request["toTime"], True))
            mix = request["mix"]
            mixed = {}
            for key in set(fv) | set(tv):
                setup = self.setup_of(key, bones, slots)
                if key == "drawOrder" or (len(key) == 2 and key[1] == "attachment"):
                    mixed[key] = tv[key] if key in tv else setup
                    continue
                a = fv.get(key, setup)
                b = tv.get(key, setup)
                a = setup if a is None else a
                b = setup if b is None else b
                if key[1] == "rotation" and key in fv and key in tv and mix < 1:
                    mixed[key] = a + wrap180(b - a) * mix
                elif isinstance(a, list):
                    mixed[key] = [x + (y - x) * mix for x, y in zip(a, b)]
                else:
                    mixed[key] = a + (b - a) * mix
        for key, value in mixed.items():
            if key == "drawOrder":
                order = value
            elif len(key) == 3:
                slots[key[0]]["deform"] = value
            elif key[1] == "attachment":
                slots[key[0]]["attachment"] = value
            elif key[1] in ("r", "g", "b", "a"):
                slots[key[0]]["light"]["rgba".index(key[1])] = value
            elif key[1] in ("dr", "dg", "db"):
                slots[key[0]]["dark"][["dr", "dg", "db"].index(key[1])] = value
            else:
                bones[key[0]][key[1]] = value
        return bones, slots, order

    def setup_of(self, key, bones, slots):
        if key == "drawOrder":
            return list(range(len(self.slots)))
        if len(key) == 3:
            return self.setup_deform(self.attachment(key[0], key[2]))
        if key[1] == "attachment":
            return self.slot_setup(key[0])["attachment"]
        if key[1] in ("r", "g", "b", "a"):
            return self.slot_setup(key[0])["light"]["rgba".index(key[1])]
        if key[1] in ("dr", "dg", "db"):
            return self.slot_setup(key[0])["dark"][["dr", "dg", "db"].index(key[1])]
        return self.bone_setup(key[0])[key[1]]

    def anim_time(self, name, t, loop):
        duration = self.duration(name)
        return math.fmod(t, duration) if loop and duration > 0 else t

    def duration(self, name):
        duration = 0.0
        anim = self.skel["animations"][name]

        def scan(node):
            nonlocal duration
            if isinstance(node, list):
                for k in node:
                    if isinstance(k, dict):
                        duration = max(duration, k.get("time", 0.0))
            elif isinstance(node, dict):
                for v in node.values():
                    scan(v)
        scan(anim)
        return duration

    def world(self, bones, SX, SY, X0, Y0):
        out = []
        for i, b in enumerate(self.bones):
            L = bones[i]
            r, sx, sy, hx, hy = L["rotation"], L["scaleX"], L["scaleY"], L["shearX"], L["shearY"]
            cd = lambda d: math.cos(math.radians(d))
            sd = lambda d: math.sin(math.radians(d))
            la, lb, lc, ld = cd(r + hx) * sx, cd(r + 90 + hy) * sy, sd(r + hx) * sx, sd(r + 90 + hy) * sy
            if "parent" not in b:
                out.append([la * SX, lb * SX, lc * SY, ld * SY, L["x"] * SX + X0, L["y"] * SY + Y0])
                continue
            pa, pb, pc, pd, pwx, pwy = out[self.bone_index[b["parent"]]]
            wx, wy = pa * L["x"] + pb * L["y"] + pwx, pc * L["x"] + pd * L["y"] + pwy
            mode = b.get("inherit", b.get("transform", "normal"))
            if mode == "normal":
                P = np.array([[pa, pb], [pc, pd]])
                M = P @ np.array([[la, lb], [lc, ld]])
                out.append([M[0, 0], M[0, 1], M[1, 0], M[1, 1], wx, wy])
                continue
            if mode == "onlyTranslation":
                M = np.array([[la, lb], [lc, ld]])
            elif mode == "noRotationOrReflection":
                s = pa * pa + pc * pc
                if s > 1e-4:
                    s = abs(pa * pd - pb * pc) / s
                    pa2, pc2 = pa / SX, pc / SY
                    pb2, pd2 = pc2 * s, pa2 * s
                    pr = math.degrees(math.atan2(pc2, pa2))
                else:
                    pa2 = pc2 = 0.0
                    pb2, pd2 = pb, pd
                    pr = 90 - math.degrees(math.atan2(pd, pb))
                rx, ry = r + hx - pr, r + hy - pr + 90
                M = np.array([[pa2 * cd(rx) * sx - pb2 * sd(rx) * sx, pa2 * cd(ry) * sy - pb2 * sd(ry) * sy],
                              [pc2 * cd(rx) * sx + pd2 * sd(rx) * sx, pc2 * cd(ry) * sy + pd2 * sd(ry) * sy]])
            else:
                za = (pa * cd(r) + pb * sd(r)) / SX
                zc = (pc * cd(r) + pd * sd(r)) / SY
                length = math.hypot(za, zc)
                if length > 1e-5:
                    za, zc = za / length, zc / length
                k = math.hypot(za, zc)
                if mode == "noScale" and ((pa * pd - pb * pc) < 0) != ((SX < 0) != (SY < 0)):
                    k = -k
                q = math.pi / 2 + math.atan2(zc, za)
                zb, zd = math.cos(q) * k, math.sin(q) * k
                M = np.array([[za, zb], [zc, zd]]) @ np.array([[cd(hx) * sx, cd(90 + hy) * sy], [sd(hx) * sx, sd(90 + hy) * sy]])
            out.append([M[0, 0] * SX, M[0, 1] * SX, M[1, 0] * SY, M[1, 1] * SY, wx, wy])
        return out

    def vertices(self, slot_i, slot, world):
        att = self.attachment(slot_i, slot["attachment"])
        if att is None:
            return []
        bone = world[self.bone_index[self.slots[slot_i]["bone"]]]

        def tf(B, x, y):
            return [B[0] * x + B[1] * y + B[4], B[2] * x + B[3] * y + B[5]]
        kind = att.get("type", "region")
        if kind == "region":
            reg = self.regions[att.get("path", att.get("name", slot["attachment"]))]
            x, y, w, h = reg["bounds"]
            ox, oy, ow, oh = reg.get("offsets", [0, 0, w, h])
            W, H = att["width"], att["height"]
            scx, scy = att.get("scaleX", 1.0), att.get("scaleY", 1.0)
            rsx, rsy = W / ow * scx, H / oh * scy
            left = -W / 2 * scx + ox * rsx
            bottom = -H / 2 * scy + oy * rsy
            right, top = left + w * rsx, bottom + h * rsy
            th = math.radians(att.get("rotation", 0.0))
            res = []
            for cx, cy in ((left, bottom), (left, top), (right, top), (right, bottom)):
                px = cx * math.cos(th) - cy * math.sin(th) + att.get("x", 0.0)
                py = cx * math.sin(th) + cy * math.cos(th) + att.get("y", 0.0)
                res += tf(bone, px, py)
            return res
        if kind == "point":
            return []
        deform = slot["deform"]
        if not self.weighted(att):
            v = deform if deform is not None else att["vertices"]
            res = []
            for k in range(0, len(v), 2):
                res += tf(bone, v[k], v[k + 1])
            return res
        v, i, f, res = att["vertices"], 0, 0, []
        while i < len(v):
            n = int(v[i])
            i += 1
            wx = wy = 0.0
            for _ in range(n):
                B = world[int(v[i])]
                bx, by, w = v[i + 1], v[i + 2], v[i + 3]
                if deform is not None:
                    bx += deform[f]
                    by += deform[f + 1]
                p = tf(B, bx, by)
                wx += p[0] * w
                wy += p[1] * w
                i += 4
                f += 2
            res += [wx, wy]
        return res

    def events(self, request):
        anim = self.skel["animations"][request["anim"]]
        keys = anim.get("events", [])
        duration = self.duration(request["anim"])
        last, t = request["last"], request["time"]
        if request.get("loop") and duration > 0:
            t = math.fmod(t, duration)
            if last > 0:
                last = math.fmod(last, duration)
        fired = []

        def fire(lo, hi):
            data = self.skel["events"]
            for k in keys:
                if lo < k.get("time", 0.0) <= hi:
                    d = data[k["name"]]
                    fired.append([k["name"], k.get("int", d.get("int", 0)), k.get("float", d.get("float", 0.0)),
                                  k.get("string", d.get("string", ""))])
        if last > t:
            fire(last, math.inf)
            last = -1
        fire(last, t)
        return fired


def main():
    skel = json.load(open(sys.argv[1]))
    model = Model(skel, open(sys.argv[2]).read())
    request = json.load(open(sys.argv[3]))
    out = {"poses": [], "events": []}
    for p in request.get("poses", []):
        bones, slots, order = model.pose(p)
        world = model.world(bones, request["sx"], request["sy"], request["x"], request["y"])
        out["poses"].append({
            "local": [[b["x"], b["y"], b["rotation"], b["scaleX"], b["scaleY"], b["shearX"], b["shearY"]] for b in bones],
            "world": world,
            "slots": [{"light": s["light"], "dark": s["dark"], "attachment": s["attachment"],
                       "deform": s["deform"] or [], "vertices": model.vertices(i, s, world)} for i, s in enumerate(slots)],
            "drawOrder": order,
        })
    for e in request.get("events", []):
        out["events"].append(model.events(e))
    json.dump(out, sys.stdout)


main()
