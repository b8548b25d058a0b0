#!/usr/bin/env python3
# The include graph of one folder by unit (x.h and x.cpp are unit x), e.g. `scripts/unit-cycles.py core`:
# prints each include circle and fails, or prints the units bottom up, each level including only lower ones.
import pathlib
import re
import sys

folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "core")
include = re.compile(r'^\s*#\s*include\s+"' + re.escape(folder.name) + r'/([^"/]+)\.h"', re.M)
edges = {}
for f in sorted(folder.glob("*.h")) + sorted(folder.glob("*.cpp")):
    edges.setdefault(f.stem, set()).update(u for u in include.findall(f.read_text()) if u != f.stem)
for targets in list(edges.values()):
    for u in targets:
        edges.setdefault(u, set())

# Strongly connected components (Tarjan): a component of more than one unit is a circle.
index, low, stack, circles = {}, {}, [], []
def visit(v):
    index[v] = low[v] = len(index)
    stack.append(v)
    for w in sorted(edges[v]):
        if w not in index:
            visit(w)
            low[v] = min(low[v], low[w])
        elif w in stack:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        part = stack[stack.index(v):]
        del stack[stack.index(v):]
        if len(part) > 1:
            circles.append(sorted(part))
sys.setrecursionlimit(10000)
for u in sorted(edges):
    if u not in index:
        visit(u)
for part in circles:
    print("circle:", ", ".join(f"{a} -> {b}" for a in part for b in sorted(edges[a] & set(part))))
if circles:
    sys.exit(1)

level = {}
def levelOf(u):
    if u not in level:
        level[u] = 1 + max((levelOf(w) for w in edges[u]), default=-1)
    return level[u]
for u in edges:
    levelOf(u)
for n in range(max(level.values()) + 1):
    print(f"{n}: " + " ".join(sorted(u for u in level if level[u] == n)))
