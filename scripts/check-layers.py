#!/usr/bin/env python3
"""Checks that the runtime's folders only reach downward through the layers.

    check-layers.py ROOT
        Includes: prints every include that climbs and every loop between
        folders.
    check-layers.py ROOT --symbols [--nm NM] OBJECT_OR_DIR...
        Calls: reads the compiled objects (a directory is searched for *.o)
        with nm and prints every use of a symbol defined in a higher layer.

Layers, lowest first: core, vm, the model subsystems, their script
bindings, the runner, then the hosts and device back ends. The model
subsystems are ordered among themselves, and so are the bindings: each may
use only those before it. Those two orders are read from the layer list at
the top of docs/ARCHITECTURE.md (items 2 and 3, the folder names in
backticks), so the document is the one place that states them. A folder's
layer is found from its path: a host or back-end subfolder (headless, sdl,
egl, gles) or platform/main is on the top layer wherever it lies, and any
other subfolder of a model folder shares that folder's rank.

Exits 1 if anything climbs, 2 if the layer list or the objects cannot be
read."""
import collections
import os
import re
import subprocess
import sys

BACKENDS = ("headless", "sdl", "egl", "gles")
DOC = os.path.join("docs", "ARCHITECTURE.md")


class Layers:
    """Ranks folders: a use from folder A of folder B climbs when B ranks
    above A. Folders of equal rank (the hosts among themselves) may use
    each other."""

    def __init__(self, model, bindings):
        self.model = model
        self.bindings = bindings

    def rank(self, folder):
        """(rank, name of the layer), or (None, None) for a folder outside
        every layer."""
        parts = folder.split("/")
        if any(p in BACKENDS for p in parts[1:]) or folder == "platform/main":
            return (5, 0), "host or back end"
        if folder in self.bindings:
            return (3, self.bindings.index(folder)), "bindings"
        if folder == "core":
            return (0, 0), "core"
        if folder == "vm":
            return (1, 0), "vm"
        if folder in self.model:
            return (2, self.model.index(folder)), "model"
        # A model folder's own subfolders (a library it carries) share its
        # rank.
        if parts[0] in self.model:
            return (2, self.model.index(parts[0])), "model"
        if folder == "runner":
            return (4, 0), "runner"
        return None, None


def read_layers(root):
    """The model and bindings orders from the numbered layer list that opens
    docs/ARCHITECTURE.md: item 2 names the model folders, item 3 the
    bindings folders, lowest first, each in backticks."""
    path = os.path.join(root, DOC)
    with open(path) as f:
        text = f.read()
    items = {}
    for m in re.finditer(r"^(\d)\. (.*?)(?=^\d\. |^\s*$)", text, re.M | re.S):
        items.setdefault(m.group(1), m.group(2))
    if "2" not in items or "3" not in items:
        raise ValueError(f"{DOC}: no layer list with items 2 and 3")
    model = re.findall(r"`([^`]+)`", items["2"])
    bindings = [b.removeprefix("src/").rstrip("/")
                for b in re.findall(r"`([^`]+)`", items["3"])]
    src = os.path.join(root, "src")
    if len(set(model + bindings)) != len(model + bindings):
        raise ValueError(f"{DOC}: the layer list names a folder twice")
    for name in model + bindings:
        if not os.path.isdir(os.path.join(src, name)):
            raise ValueError(f"{DOC}: the layer list names `{name}`, which is no folder under src/")
    return Layers(model, bindings)


def folder_of(src, path):
    rel = os.path.relpath(path, src)
    if rel == os.path.join("platform", "main.cpp"):
        return "platform/main"
    return os.path.dirname(rel)


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def find_loops(edges):
    """Loops between folders, found by depth-first search."""
    state = {}
    stack = []
    loops = []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(edges.get(n, ())):
            if state.get(m) == 1:
                loops.append(stack[stack.index(m):] + [m])
            elif m not in state:
                visit(m)
        stack.pop()
        state[n] = 2

    for n in sorted(edges):
        if n not in state:
            visit(n)
    return loops


def check_includes(root, layers):
    src = os.path.join(root, "src")
    errors = []
    edges = {}
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            path = os.path.join(dirpath, name)
            src_folder = folder_of(src, path)
            src_rank, src_kind = layers.rank(src_folder)
            with open(path, errors="ignore") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                target = os.path.normpath(os.path.join(src, inc))
                if not os.path.exists(target):
                    target = os.path.normpath(os.path.join(dirpath, inc))
                    if not os.path.exists(target):
                        continue
                dst_folder = folder_of(src, target)
                if dst_folder == src_folder:
                    continue
                dst_rank, dst_kind = layers.rank(dst_folder)
                rel = os.path.relpath(path, src)
                if src_rank is None or dst_rank is None:
                    errors.append(f"{rel}: includes {inc}: folder has no layer")
                    continue
                if dst_rank > src_rank:
                    errors.append(f"{rel} ({src_kind} {src_folder}) includes {inc} ({dst_kind} {dst_folder})")
                edges.setdefault(src_folder, set()).add(dst_folder)
    for loop in find_loops(edges):
        errors.append("folders include each other in a loop: " + " -> ".join(loop))
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} layering faults")
        return 1
    print("layers: every include goes downward, no folder loop")
    return 0


def object_files(args):
    for arg in args:
        if os.path.isdir(arg):
            for dirpath, _, files in os.walk(arg):
                for name in sorted(files):
                    if name.endswith(".o"):
                        yield os.path.join(dirpath, name)
        elif arg:
            yield arg


UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)
# How a report names the files of a batch (keyed by its first file).
BATCH_NAMES = {}


def batch_source(src, unity):
    """A batch's object: the batch file beside it lists the sources it
    includes. Batches never mix folders; the first source stands for all."""
    try:
        with open(unity, encoding="utf-8") as f:
            included = UNITY_INCLUDE.findall(f.read())
    except OSError:
        return None
    rels = [os.path.relpath(path, src) for path in included
            if os.path.abspath(path).startswith(os.path.abspath(src) + os.sep)]
    if not rels:
        return None
    folders = {os.path.dirname(rel) for rel in rels}
    if len(folders) != 1:
        raise RuntimeError(f"{unity}: one batch compiles files of {len(folders)} folders: " + ", ".join(sorted(folders)))
    BATCH_NAMES[rels[0]] = "one of " + ", ".join(rels)
    return rels[0]


def source_of(src, obj):
    """The source file under src/ an object was compiled from: the longest
    tail of the object's path, less its ".o", that names one."""
    if os.path.basename(obj).startswith("unity_") and obj.endswith(".o"):
        return batch_source(src, obj[:-2])
    parts = os.path.normpath(obj[:-2] if obj.endswith(".o") else obj).split(os.sep)
    for i in range(len(parts)):
        rel = os.path.join(*parts[i:])
        if os.path.isfile(os.path.join(src, rel)):
            return rel
    return None


# Strong definitions only: a weak or unique symbol (W, V, u: inline
# functions, templates, vtables) is made in every object that needs it and
# says nothing about who owns it.
STRONG = set("TDBR")


def read_symbols(nm, objects):
    """{object: (set of strong definitions, set of undefined uses)}, mangled."""
    table = {}
    batch = 200
    for i in range(0, len(objects), batch):
        chunk = objects[i:i + batch]
        # With several files nm heads each one's list with "name:".
        out = subprocess.run([nm, "-g", "-P"] + chunk, capture_output=True, text=True)
        if out.returncode != 0:
            raise RuntimeError(f"{nm} failed: {out.stderr.strip()}")
        current = table.setdefault(chunk[0], (set(), set())) if len(chunk) == 1 else None
        for line in out.stdout.splitlines():
            if line.endswith(":") and line[:-1] in chunk:
                current = table.setdefault(line[:-1], (set(), set()))
                continue
            fields = line.split()
            if current is None or len(fields) < 2:
                continue
            name, kind = fields[0], fields[1]
            if kind == "U":
                current[1].add(name)
            elif kind in STRONG:
                current[0].add(name)
    return table


def demangle(names):
    names = list(names)
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
        plain = out.stdout.splitlines()
        if len(plain) == len(names):
            return dict(zip(names, plain))
    except (OSError, subprocess.CalledProcessError):
        pass
    return {n: n for n in names}


def check_symbols(root, layers, nm, args):
    src = os.path.join(root, "src")
    objects = {}
    for obj in object_files(args):
        rel = source_of(src, obj)
        if rel is not None:
            objects[obj] = rel
    if not objects:
        print("layers: no objects of the runtime's sources found in " + " ".join(args))
        return 2
    table = read_symbols(nm, sorted(objects))
    definers = collections.defaultdict(set)
    for obj, (defined, _) in table.items():
        for name in defined:
            definers[name].add(folder_of(src, os.path.join(src, objects[obj])))
    climbs = collections.defaultdict(set)
    unranked = set()
    for obj, (_, used) in table.items():
        rel = objects[obj]
        user = folder_of(src, os.path.join(src, rel))
        user_rank, _ = layers.rank(user)
        if user_rank is None:
            unranked.add(user)
            continue
        for name in used:
            owners = definers.get(name)
            # A symbol several folders define is nobody's to climb to.
            if not owners or len(owners) != 1:
                continue
            owner = next(iter(owners))
            owner_rank, _ = layers.rank(owner)
            if owner_rank is None:
                unranked.add(owner)
            elif owner_rank > user_rank:
                climbs[(user, owner)].add((rel, name))
    for folder in sorted(unranked):
        print(f"{folder}: folder has no layer")
    plain = demangle({name for uses in climbs.values() for _, name in uses})
    total = 0
    for (user, owner), uses in sorted(climbs.items(), key=lambda kv: (layers.rank(kv[0][0])[0], kv[0])):
        print(f"{user} -> {owner}: {len(uses)}")
        for rel, name in sorted(uses, key=lambda u: (u[0], plain[u[1]])):
            print(f"    {BATCH_NAMES.get(rel, rel)} uses {plain[name]} (defined in {owner})")
        total += len(uses)
    if total or unranked:
        print(f"{total} climbing uses of symbols in {len(climbs)} folder pairs, {len(objects)} objects read")
        return 1
    print(f"layers: every symbol use goes downward ({len(objects)} objects read)")
    return 0


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = argv[1]
    try:
        layers = read_layers(root)
    except (OSError, ValueError) as e:
        print(f"layers: {e}")
        return 2
    rest = argv[2:]
    if not rest:
        return check_includes(root, layers)
    if rest[0] != "--symbols":
        print(__doc__)
        return 2
    rest = rest[1:]
    nm = "nm"
    if rest[:1] == ["--nm"] and len(rest) >= 2:
        nm, rest = rest[1], rest[2:]
    try:
        return check_symbols(root, layers, nm, rest)
    except (OSError, RuntimeError) as e:
        print(f"layers: {e}")
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
