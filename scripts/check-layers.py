#!/usr/bin/env python3
"""Checks that includes between the runtime's folders only go downward and
that the folders form no loop.

Layers, lowest first: core, vm, the model subsystems, their script bindings,
the runner, then the hosts and device back ends. A folder's layer is that of
the longest entry below that its path starts with. Prints every include that
climbs and every loop; exits 1 if there is any."""
import os
import re
import sys

MODEL = ["debug", "gfx", "audio", "data", "sprite", "object", "room",
         "sequence", "physics", "net", "ui", "platform"]
BACKENDS = ["headless", "sdl", "egl", "gles"]

def layer_of(folder):
    parts = folder.split("/")
    top = parts[0]
    if any(p in BACKENDS for p in parts[1:]) or folder == "platform/main":
        return 5, "host or back end"
    if len(parts) > 1 and parts[1] == "bindings":
        return 3, "bindings"
    if top == "core":
        return 0, "core"
    if top == "vm":
        return 1, "vm"
    if top in MODEL:
        return 2, "model"
    if top in ("lib", "draw"):
        return 3, "bindings"
    if top == "runner":
        return 4, "runner"
    return None, None

def folder_of(path):
    rel = os.path.relpath(path, SRC)
    d = os.path.dirname(rel)
    if rel == "platform/main.cpp":
        return "platform/main"
    return d

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

def main():
    global SRC
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    SRC = os.path.join(root, "src")
    errors = []
    edges = {}
    for dirpath, _, files in os.walk(SRC):
        for name in files:
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            path = os.path.join(dirpath, name)
            src_folder = folder_of(path)
            src_layer, src_kind = layer_of(src_folder)
            with open(path, errors="ignore") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                target = os.path.normpath(os.path.join(SRC, inc))
                if not os.path.exists(target):
                    target = os.path.normpath(os.path.join(dirpath, inc))
                    if not os.path.exists(target):
                        continue
                dst_folder = folder_of(target)
                if dst_folder == src_folder:
                    continue
                dst_layer, dst_kind = layer_of(dst_folder)
                rel = os.path.relpath(path, SRC)
                if src_layer is None or dst_layer is None:
                    errors.append(f"{rel}: includes {inc}: folder has no layer")
                    continue
                if dst_layer > src_layer:
                    errors.append(f"{rel} ({src_kind}) includes {inc} ({dst_kind})")
                edges.setdefault(src_folder, set()).add(dst_folder)
    # Loops between folders, found by depth-first search.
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
    for loop in loops:
        errors.append("folders include each other in a loop: " + " -> ".join(loop))
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} layering faults")
        return 1
    print("layers: every include goes downward, no folder loop")
    return 0

if __name__ == "__main__":
    sys.exit(main())
