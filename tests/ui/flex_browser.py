#!/usr/bin/env python3
"""Random flex trees laid out by a real browser.

    flex_browser.py SEED COUNT

Makes COUNT random trees (direction, wrap, justify, align items and self,
grow, shrink, basis, margins, paddings, borders, gaps, percent sizes,
absolute positions, min/max sizes, display none; up to 4 levels deep),
writes each as a flexpanel description and as HTML with the CSS defaults
the flex panels use, lays the HTML out in headless Chromium and prints,
per tree:

    tree INDEX WIDTH HEIGHT
    json DESCRIPTION
    box LEFT TOP WIDTH HEIGHT HIDDEN      (one per node, pre-order,
                                            positions relative to the root)
    end

Exits 3 with a line saying so when no Chromium is installed."""
import html
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

# Yoga spreads the negative space of an overflowing line around and
# between its items for space-around and space-evenly, where the browser
# starts them at the start: those two stay out of the trees unless
# FLEX_ALL=1 asks for them. FLEX_OFF names features to leave out (percent,
# basis, shrink, wrap, absolute, minmax, spread). The other places where
# Yoga departs from the browser are kept out of the trees by the rules in
# make_node.
DEPARTING = "spread"
OFF = set(os.environ.get("FLEX_OFF", "" if os.environ.get("FLEX_ALL") == "1" else DEPARTING).split(","))
CHROMIUM = next((c for c in ("chromium", "chromium-browser", "google-chrome") if shutil.which(c)), None)

# The flex panels' defaults as CSS: every node a flex container laid out in
# a column, border-box sizes, no shrinking, lines packed at the start and no
# automatic minimum size.
BASE_CSS = ("div{display:flex;flex-direction:column;position:relative;box-sizing:border-box;"
            "flex-shrink:0;flex-grow:0;flex-basis:auto;align-content:flex-start;min-width:0;min-height:0;"
            "margin:0;padding:0;border:0 solid black}"
            "body{margin:0}")

DIRECTIONS = ["row", "row-reverse", "column", "column-reverse"]
WRAPS = ["no-wrap", "wrap", "wrap-reverse"]
JUSTIFY = ["flex-start", "flex-end", "center", "space-between"]
# Spreading space around items that overflow their line: the browser falls
# back to the start, Yoga spreads negative space.
JUSTIFY_SPREAD = ["space-around", "space-evenly"]
ALIGN_ITEMS = ["flex-start", "flex-end", "center", "stretch"]
ALIGN_CONTENT = ["flex-start", "flex-end", "center", "stretch", "space-between", "space-around"]


def css_wrap(name):
    return "nowrap" if name == "no-wrap" else name


def is_row(direction):
    return direction.startswith("row")


def make_node(rng, depth, max_depth, is_root, parent_definite=(True, True), parent_row=False, parent_wrap=False,
              parent_align="stretch", parent_grows=False):
    """A node's description, its CSS and its children's (css, kids).

    The trees keep to what flexbox layouts agree on: percentages resolve
    only against a parent size that is definite (a size in points that no
    flexing changes), lines wrap only in a root laid out in rows, and minimum and maximum sizes sit only on items that neither
    grow nor shrink (where an item flexes, Yoga shares the free space out
    from the clamped size, the browser from the flex base size)."""
    d = {}
    css = []
    direction = "column"
    if rng.random() < 0.7:
        direction = d["flexDirection"] = rng.choice(DIRECTIONS)
        css.append("flex-direction:" + direction)
    flexes = False
    shrinks = False
    # Yoga sizes a parent by its content as if it had to fit the space
    # around it (the browser: as large as the content), and its items then
    # shrink: items shrink only in a parent of known main size.
    main_definite = parent_definite[0] if parent_row else parent_definite[1]
    if not is_root:
        # Yoga sizes an item that grows, and has items that grow, by the
        # space around it rather than by its content: growing stops one
        # level down.
        grows = rng.random() < 0.35 and not parent_grows
        # Yoga lays the one item of a line that both grows and shrinks out
        # from no basis at all, and its content from that: an item does one
        # or the other.
        shrinks = rng.random() < 0.3 and "shrink" not in OFF and main_definite and not grows
        if grows:
            d["flexGrow"] = rng.choice([1, 2, 0.5])
            css.append("flex-grow:%g" % d["flexGrow"])
            flexes = True
        if shrinks:
            d["flexShrink"] = rng.choice([1, 2])
            css.append("flex-shrink:%g" % d["flexShrink"])
            flexes = True
        # Yoga takes a basis only from a parent whose main size is known;
        # in one sized by its content it goes by the item's width or height.
        if rng.random() < 0.2 and "basis" not in OFF and main_definite:
            basis = rng.choice([20, 45, "30%"])
            d["flexBasis"] = basis
            css.append("flex-basis:" + (basis if isinstance(basis, str) else "%dpx" % basis))
            flexes = True
    if rng.random() < 0.4:
        d["justifyContent"] = rng.choice(JUSTIFY + (JUSTIFY_SPREAD if "spread" not in OFF else []))
        css.append("justify-content:" + d["justifyContent"])
    if rng.random() < 0.4:
        d["alignItems"] = rng.choice(ALIGN_ITEMS)
        css.append("align-items:" + d["alignItems"])
    if not is_root and rng.random() < 0.2:
        d["alignSelf"] = rng.choice(ALIGN_ITEMS)
        css.append("align-self:" + d["alignSelf"])
    main_edges = ("Left", "Right") if parent_row else ("Top", "Bottom")
    cross_edges = ("Top", "Bottom") if parent_row else ("Left", "Right")
    # Yoga shrinks items in proportion to their basis with padding and
    # border (the browser: without), so a shrinking item has none along the
    # main axis. Yoga places the items of wrapped lines by their border
    # boxes, leaving their margins out: they have no cross margins there.
    bare = set(main_edges) if shrinks else set()
    unmargined = set(cross_edges) if parent_wrap else set()
    for kind in ("margin", "padding"):
        if is_root and kind == "margin":
            continue
        for edge in ("Left", "Top", "Right", "Bottom"):
            if rng.random() < 0.2 and edge not in (unmargined if kind == "margin" else bare):
                v = rng.randint(1, 12)
                d[kind + edge] = v
                css.append("%s-%s:%dpx" % (kind, edge.lower(), v))
    for edge in ("Left", "Top", "Right", "Bottom"):
        if rng.random() < 0.12 and edge not in bare:
            v = rng.randint(1, 5)
            d["border" + edge] = v
            css.append("border-%s-width:%dpx" % (edge.lower(), v))
    if rng.random() < 0.25:
        v = rng.randint(1, 10)
        d["gapRow"] = v
        css.append("row-gap:%dpx" % v)
    if rng.random() < 0.25:
        v = rng.randint(1, 10)
        d["gapColumn"] = v
        css.append("column-gap:%dpx" % v)
    kids = rng.randint(0, 4 if depth < 2 else 3) if depth < max_depth else 0
    definite = [True, True]
    if not is_root:
        for axis, dim in enumerate(("width", "height")):
            r = rng.random()
            definite[axis] = False
            # A leaf has a size of its own, as the element it would hold
            # gives it: Yoga stretches a line's unaligned items along the
            # main axis when every item of the line is empty.
            if r < 0.35 or (not kids and not (r < 0.5 and parent_definite[axis] and "percent" not in OFF)):
                v = rng.randint(10, 120)
                d[dim] = v
                css.append("%s:%dpx" % (dim, v))
                definite[axis] = not flexes
            elif r < 0.5 and parent_definite[axis] and "percent" not in OFF:
                v = rng.choice([10, 25, 50, 100])
                d[dim] = "%d%%" % v
                css.append("%s:%d%%" % (dim, v))
        # Along the main axis of a parent sized by its content, Yoga sizes
        # the parent from its items' unclamped sizes: limits sit there only
        # in a parent of known main size. A minimum above the maximum wins
        # in the browser, not in Yoga: the two are drawn in order.
        main_axis = 0 if parent_row else 1
        if not flexes and "minmax" not in OFF:
            for axis, dim in enumerate(("Width", "Height")):
                if axis == main_axis and not main_definite:
                    continue
                lims = sorted(rng.randint(15, 90) for _ in range(2))
                for (name, cssname), v in zip((("min", "min-"), ("max", "max-")), lims):
                    if rng.random() < 0.08:
                        d[name + dim] = v
                        css.append("%s%s:%dpx" % (cssname, dim.lower(), v))
                        definite[axis] = False
        if rng.random() < 0.1 and "absolute" not in OFF:
            d["positionType"] = "absolute"
            d["left"] = rng.randint(0, 40)
            d["top"] = rng.randint(0, 40)
            css.append("position:absolute;left:%dpx;top:%dpx" % (d["left"], d["top"]))
        if rng.random() < 0.06:
            d["display"] = "none"
            css.append("display:none")
    # Lines wrap in the root, laid out in rows: a line never starts with an
    # item wider than the root.
    # Yoga starts reversed lines at the outer edge, inside no padding or
    # border: a root that reverses its lines has none on its cross axis.
    if is_root and is_row(direction) and rng.random() < 0.5 and "wrap" not in OFF:
        edged = any(k + e in d for k in ("padding", "border") for e in ("Top", "Bottom"))
        d["flexWrap"] = rng.choice(WRAPS[:2] if edged else WRAPS)
        css.append("flex-wrap:" + css_wrap(d["flexWrap"]))
    children = []
    if kids:
        for _ in range(kids):
            children.append(make_node(rng, depth + 1, max_depth, False, tuple(definite), is_row(direction),
                                      d.get("flexWrap", "no-wrap") != "no-wrap" and d["flexWrap"],
                                      d.get("alignItems", "stretch"), "flexGrow" in d))
    if children:
        d["nodes"] = [c[0] for c in children]
    return d, css, [c[1:] for c in children]


def to_html(css, kids, ident, prefix):
    # The root is "tKn", its children "tKn0", "tKn1", their children "tKn0_0" ...
    inner = "".join(to_html(k[0], k[1], ident + [i], prefix) for i, k in enumerate(kids))
    return '<div id="%sn%s" style="%s">%s</div>' % (prefix, "_".join(map(str, ident)), html.escape(";".join(css)), inner)


def node_ids(kids, ident, prefix, out):
    for i, k in enumerate(kids):
        out.append(prefix + "n" + "_".join(map(str, ident + [i])))
        node_ids(k[1], ident + [i], prefix, out)


# Boxes relative to each tree's root, and whether a node or an ancestor is
# not displayed.
SCRIPT = """<script>
var trees=%s, out=[];
for (var t=0;t<trees.length;t++){
  var ids=trees[t], root=document.getElementById(ids[0]).getBoundingClientRect();
  out.push('TREE '+t);
  for (var i=0;i<ids.length;i++){
    var e=document.getElementById(ids[i]), r=e.getBoundingClientRect(), hidden=0;
    for (var p=e;p;p=p.parentElement) if (getComputedStyle(p).display=='none') hidden=1;
    out.push([r.left-root.left,r.top-root.top,r.width,r.height,hidden].join(' '));
  }
}
document.getElementById('out').textContent='BOXES\\n'+out.join('\\n')+'\\nEND';
</script>"""


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    if not CHROMIUM:
        print("no Chromium installed (Debian's chromium package)")
        sys.exit(3)
    rng = random.Random(seed)
    trees, bodies, all_ids = [], [], []
    for t in range(count):
        desc, css, kids = make_node(rng, 0, rng.randint(1, 4), True)
        w, h = rng.randint(150, 500), rng.randint(150, 400)
        desc["width"], desc["height"] = w, h
        css = css + ["width:%dpx" % w, "height:%dpx" % h]
        prefix = "t%d" % t
        ids = [prefix + "n"]
        node_ids(kids, [], prefix, ids)
        all_ids.append(ids)
        # Each tree in a block of its own, one below the other.
        bodies.append('<section style="display:block;position:relative;height:%dpx">%s</section>'
                      % (h + 20, to_html(css, kids, [], prefix)))
        trees.append((desc, w, h))
    page = ("<!DOCTYPE html><html><head><style>%s</style></head><body>%s<pre id=out></pre>%s</body></html>"
            % (BASE_CSS, "".join(bodies), SCRIPT % json.dumps(all_ids)))
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "trees.html")
        with open(path, "w") as f:
            f.write(page)
        dom = subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--window-size=1200,1000",
                              "--dump-dom", "file://" + path], capture_output=True, text=True, timeout=300).stdout
    start, end = dom.find("BOXES\n"), dom.find("\nEND")
    if start < 0 or end < 0:
        print("chromium gave no layout")
        sys.exit(4)
    boxes = {}
    current = None
    for line in dom[start + 6:end].split("\n"):
        if line.startswith("TREE "):
            current = int(line[5:])
            boxes[current] = []
        else:
            boxes[current].append(line)
    for t, (desc, w, h) in enumerate(trees):
        print("tree %d %d %d" % (t, w, h))
        print("json " + json.dumps(desc, separators=(",", ":")))
        for line in boxes[t]:
            print("box " + line)
        print("end")


if __name__ == "__main__":
    main()
