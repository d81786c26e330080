#!/usr/bin/env python3
"""Checks that a layer's modules call down only.

    check_module_order.py SOURCE_ROOT LAYER_FOLDER MODULE...

LAYER_FOLDER (platform/x11, say) is relative to SOURCE_ROOT, where includes are
written from ("platform/x11/windows/windows.h"). The modules are its folders from
the bottom up, as the layer's CMakeLists.txt lists them. A file in a module's folder
may include the headers of its own module and of those listed before it; a file at
the layer's top (its wiring) may include any. A folder of sources that is not in the
list is reported too: the layer's build takes only the listed folders.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = ('.cpp', '.h')


def module_of(path, layer_dir):
    """The module folder a path lies in, or None when it lies outside one."""
    relative = os.path.relpath(path, layer_dir)
    if relative.startswith('..'):
        return None
    parts = relative.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def included_path(include, including_file, source_root):
    """Where an include points: from the source root, or beside the including file."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including_file), include))
    if os.path.exists(beside):
        return beside
    return os.path.normpath(os.path.join(source_root, include))


def violations(source_root, layer, order):
    layer_dir = os.path.normpath(os.path.join(source_root, layer))
    rank = {module: index for index, module in enumerate(order)}
    found = []
    for entry in sorted(os.listdir(layer_dir)):
        folder = os.path.join(layer_dir, entry)
        if not os.path.isdir(folder):
            continue
        sources = [name for name in sorted(os.listdir(folder)) if name.endswith(SOURCE_SUFFIXES)]
        if entry not in rank:
            if sources:
                found.append(f'{layer}/{entry}/ holds sources but is not in the module order')
            continue
        for name in sources:
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8') as source:
                text = source.read()
            for include in INCLUDE.findall(text):
                target = module_of(included_path(include, path, source_root), layer_dir)
                if target is None or target == entry or target not in rank:
                    continue
                if rank[target] > rank[entry]:
                    found.append(f'{layer}/{entry}/{name} includes "{include}": '
                                 f'{target} comes after {entry} in the order')
    return found


def main(arguments):
    if len(arguments) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source_root, layer, order = arguments[0], arguments[1], arguments[2:]
    if not os.path.isdir(os.path.join(source_root, layer)):
        print(f'no folder {layer} under {source_root}', file=sys.stderr)
        return 2
    found = violations(source_root, layer, order)
    for line in found:
        print(line)
    if found:
        return 1
    print(f'{layer}: {len(order)} modules, every include goes down ({" < ".join(order)})')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
