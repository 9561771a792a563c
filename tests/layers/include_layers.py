#!/usr/bin/python3
"""Holds the layering of the product code by its includes.

Reads every `#include "..."` of the product's C++ files and fails when
  - the top-level folders include each other in a circle (server's
    subfolders count apart: server/http, server/login, ...), or
  - a file outside syslib/ includes the system library's own headers:
    the host asks the platform (platform/), which syslib/ implements, or
  - a host folder outside profiles/ names an API ("ZEVO.Core.FileServ.")
    or a Samba service ("samba", "smbd", "nmbd", "winbindd") in a string of
    its code: the host asks an API's profile (profiles/) for those.
Each failure names the include lines that make it.

Usage: include_layers.py SOURCE_DIR
"""
import collections
import os
import re
import sys

# Folders that are not product code: the tests, the benchmarks, the fuzz
# target and what builds or packages it.
NOT_PRODUCT = {"tests", "bench", "fuzz", "scripts", "debian", "dist", "docs", "sample",
               "page", "ansible", "node_modules"}
# Folders whose subfolders are layers of their own.
SPLIT = {"server"}
SYSTEM_LIBRARY = "syslib/"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# The folders of the host: everything of the product but the modules' own
# folders (the SMB settings module's, and shares/ of the shared folders),
# the platform's implementations (syslib/, strings/, webapi/, standins/) and
# the profiles, which are where the host's knowledge of each API lives.
NOT_HOST = {"module", "settings", "advanced", "cache", "common", "shares", "syslib", "strings",
            "webapi", "standins", "profiles"}
# An API's name, or a Samba service's name as a whole string.
API_OR_SERVICE = re.compile(r'"ZEVO\.Core\.FileServ\.|"(?:samba|smbd|nmbd|winbindd)"')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)


def layer(path):
    parts = path.split("/")
    if parts[0] in SPLIT and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def product_files(root):
    for entry in sorted(os.listdir(root)):
        top = os.path.join(root, entry)
        if (not os.path.isdir(top) or entry.startswith(".") or entry.startswith("build")
                or entry in NOT_PRODUCT):
            continue
        for folder, subfolders, files in os.walk(top):
            subfolders[:] = sorted(s for s in subfolders if s != "node_modules")
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), root)


def read_edges(root):
    """{(from layer, to layer): ["file:line -> include", ...]} and the standin faults."""
    edges = collections.defaultdict(list)
    standin_includes = []
    for path in product_files(root):
        with open(os.path.join(root, path), encoding="utf-8") as source:
            for number, text in enumerate(source, 1):
                match = INCLUDE.match(text)
                if not match:
                    continue
                target = match.group(1)
                where = "%s:%d -> %s" % (path, number, target)
                if target.startswith(SYSTEM_LIBRARY) and not path.startswith(SYSTEM_LIBRARY):
                    standin_includes.append(where)
                if "/" not in target:
                    continue  # a file beside it, by a name without its folder
                if layer(path) != layer(target):
                    edges[(layer(path), layer(target))].append(where)
    return edges, standin_includes


def code_of(text):
    """`text` without its comments (a `//` inside a string is rare enough here
    to cut the string short, which only hides a name, never invents one)."""
    return COMMENT.sub(lambda match: "\n" * match.group(0).count("\n"), text)


def named_apis(root):
    """["file:line: text", ...] of host code that names an API or a service."""
    found = []
    for path in product_files(root):
        if path.split("/")[0] in NOT_HOST:
            continue
        with open(os.path.join(root, path), encoding="utf-8") as source:
            code = code_of(source.read())
        for number, text in enumerate(code.splitlines(), 1):
            if API_OR_SERVICE.search(text):
                found.append("%s:%d: %s" % (path, number, text.strip()))
    return found


def circles(edges):
    """The strongly connected groups of more than one layer (Tarjan)."""
    graph = collections.defaultdict(set)
    for start, end in edges:
        graph[start].add(end)
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for next_node in sorted(graph[node]):
            if next_node not in index:
                visit(next_node)
                low[node] = min(low[node], low[next_node])
            elif next_node in on_stack:
                low[node] = min(low[node], index[next_node])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = sys.argv[1]
    edges, standin_includes = read_edges(root)
    failed = False
    for group in circles(edges):
        failed = True
        print("folders that include each other in a circle: " + ", ".join(group))
        for (start, end), lines in sorted(edges.items()):
            if start in group and end in group:
                for where in lines:
                    print("  " + where)
    if standin_includes:
        failed = True
        print("host code that includes the stand-in system library (ask platform/ instead):")
        for where in standin_includes:
            print("  " + where)
    named = named_apis(root)
    if named:
        failed = True
        print("host code outside profiles/ that names an API or a Samba service (ask the API's "
              "profile instead):")
        for where in named:
            print("  " + where)
    if not edges:
        print("no include between folders found under " + root)
        return 1
    if not failed:
        print("%d edges between %d folders, no circle, no host include of %s, no API or service "
              "named outside profiles/" %
              (len(edges), len({layer for edge in edges for layer in edge}), SYSTEM_LIBRARY))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
