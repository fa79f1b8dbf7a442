"""Holds every project include to the layers the build declares.

Usage: check_layers.py [--map MAP] ROOT FOLDER=DEP,DEP ...

Each argument after ROOT is one layer as cmake/ZelkLayers.cmake records it: a folder relative
to ROOT and the folders it depends on. A source file belongs to the longest declared folder
that contains it; it may include headers of its own layer and of every layer its layer depends
on, directly or through others. A source inside a folder that has declared sub-layers but in
none of them (a file left directly in bridge/) belongs to no layer and fails too. Includes that
do not name a file in the project (standard and package headers) are not checked.

With --map (ARCHITECTURE.md), the map must agree with the layers: each line of the fenced
block after "Dependencies" names one or more folders, then after two or more blanks their
dependencies ("nothing of ours", names a sibling folder resolves to, full names, "every P
folder above [but NAME]" for the P/ folders of the lines above), exactly as declared, and every
layer has a line; every folder a table row names (`x/` in its first cell; the rows of the
"| `P/` |" tables name P's folders) exists, and every layer has a row in its parent's table.

Prints one line per wrong include or map line and exits 1 if there is any.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def parse_layers(args):
    layers = {}
    for arg in args:
        folder, _, deps = arg.partition("=")
        layers[folder] = [d for d in deps.split(",") if d]
    return layers


def closure(layers, folder):
    seen, todo = set(), list(layers[folder])
    while todo:
        dep = todo.pop()
        if dep not in seen:
            seen.add(dep)
            todo.extend(layers.get(dep, []))
    return seen


def layer_of(layers, path):
    """The longest declared folder holding `path` (relative, '/'-separated), or None."""
    best = None
    for folder in layers:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    if best is not None:
        # A folder with sub-layers holds sources only inside them.
        rest = path[len(best) + 1:]
        if "/" not in rest and any(f.startswith(best + "/") for f in layers):
            return None
    return best


def project_target(root, source_dir, name):
    """The project file an include names, relative to root, or None for outside headers."""
    for base in (source_dir, root):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            rel = os.path.relpath(candidate, root)
            if not rel.startswith(".."):
                return rel.replace(os.sep, "/")
    return None


def check(root, layers):
    problems = []
    tops = sorted({folder.split("/")[0] for folder in layers})
    for top in tops:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, file)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                own = layer_of(layers, rel)
                if own is None:
                    problems.append(f"{rel}: lies in no declared layer folder")
                    continue
                allowed = closure(layers, own) | {own}
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = project_target(root, dirpath, match.group(1))
                        if target is None:
                            continue
                        theirs = layer_of(layers, target)
                        if theirs not in allowed:
                            problems.append(f"{rel}:{number}: includes {match.group(1)} "
                                                            f"({theirs or 'no layer'}), but {own} depends only on "
                                                            f"{', '.join(sorted(allowed - {own})) or 'nothing'}")
    return problems


def resolve(layers, folder, seen, item):
    """The full names of one dependency item of `folder`'s map line."""
    every = re.fullmatch(r"every (\S+) folder above(?: but (\S+))?", item)
    if every:
        parent, but = every.groups()
        return [f for f in seen if f.startswith(parent + "/") and f != f"{parent}/{but}"]
    sibling = f"{folder.rpartition('/')[0]}/{item}"
    return [sibling if "/" in folder and sibling in layers else item]


def check_dependency_block(name, lines, layers):
    """Each line of the block names exactly its folders' declared dependencies."""
    start = next((i for i, line in enumerate(lines) if line.startswith("Dependencies")), len(lines))
    fence = [i for i, line in enumerate(lines) if i > start and line == "```"][:2]
    if len(fence) < 2:
        return [f"{name}: no fenced dependency block after 'Dependencies'"]
    problems, seen = [], []
    for number in range(fence[0] + 2, fence[1] + 1):
        parts = re.split(r"\s{2,}", lines[number - 1].strip(), maxsplit=1)
        if len(parts) != 2:
            problems.append(f"{name}:{number}: not 'folders  dependencies'")
            continue
        folders, deps = parts
        for folder in folders.split(", "):
            if folder not in layers:
                problems.append(f"{name}:{number}: {folder} is no declared layer")
                continue
            items = [] if deps == "nothing of ours" else deps.split(", ")
            listed = {d for item in items for d in resolve(layers, folder, seen, item)}
            declared = set(layers[folder])
            for dep in sorted(listed - declared):
                problems.append(f"{name}:{number}: {folder} lists {dep}, which it does not depend on")
            for dep in sorted(declared - listed):
                problems.append(f"{name}:{number}: {folder} leaves out {dep}, which it depends on")
            seen.append(folder)
    return problems + [f"{name}: {f} has no dependency line" for f in layers if f not in seen]


def check_tables(root, name, lines, layers):
    """Tables are a header row over "|---", then rows whose first cell names folders as `x/`;
    a header "| `P/` |" makes its rows name P's folders."""
    problems, tables = [], {}
    for i, line in enumerate(lines[:-1]):
        if not (line.startswith("|") and lines[i + 1].startswith("|---")):
            continue
        parent = (re.findall(r"`([^`]+)/`", line.split("|")[1]) or [""])[0]
        number = i + 3
        while number <= len(lines) and lines[number - 1].startswith("|"):
            for short in re.findall(r"`([^`]+)/`", lines[number - 1].split("|")[1]):
                folder = f"{parent}/{short}" if parent else short
                tables.setdefault(parent, set()).add(folder)
                if not os.path.isdir(os.path.join(root, folder)):
                    problems.append(f"{name}:{number}: {folder}/ does not exist")
            number += 1
    for folder in layers:
        parent = folder.rpartition("/")[0]
        if folder not in tables.get(parent, set()):
            problems.append(f"{name}: {folder} has no row in the {parent or 'first'} table")
    return problems


def check_map(root, path, layers):
    """What the map at `path` says that the declared layers do not."""
    name = os.path.relpath(path, root)
    with open(path, encoding="utf-8") as text:
        lines = text.read().split("\n")
    return check_dependency_block(name, lines, layers) + check_tables(root, name, lines, layers)


def main(argv):
    map_path = None
    if len(argv) > 2 and argv[1] == "--map":
        map_path, argv = argv[2], argv[:1] + argv[3:]
    if len(argv) < 3:
        print(__doc__)
        return 2
    root, layers = argv[1], parse_layers(argv[2:])
    for folder, deps in layers.items():
        for dep in deps:
            if dep not in layers:
                print(f"layer {folder} depends on undeclared {dep}")
                return 2
    problems = check(root, layers)
    if map_path:
        problems += check_map(root, map_path, layers)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    agrees = f"; {os.path.basename(map_path)} agrees with them" if map_path else ""
    print(f"{len(layers)} layers, every project include stays in its layer or goes to one it "
          f"depends on{agrees}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
