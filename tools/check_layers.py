"""Holds every project include to the layers the build declares.

Usage: check_layers.py ROOT FOLDER=DEP,DEP ...

Each argument after ROOT is one layer as cmake/ZelkLayers.cmake records it: a folder relative
to ROOT and the folders it depends on. A source file belongs to the longest declared folder
that contains it; it may include headers of its own layer and of every layer its layer depends
on, directly or through others. A source inside a folder that has declared sub-layers but in
none of them (a file left directly in bridge/) belongs to no layer and fails too. Includes that
do not name a file in the project (standard and package headers) are not checked.

Prints one line per wrong include and exits 1 if there is any.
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


def main(argv):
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
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(layers)} layers, every project include stays in its layer or goes to one it depends on")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
