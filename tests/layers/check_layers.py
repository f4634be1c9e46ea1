#!/usr/bin/env python3
"""Holds the layer order of docs/architecture.md against the code.

Fails, naming file and line, on any include of a higher folder from a lower
one, and, given the engine's object files, on any symbol that a lower folder's
objects use and only a higher folder's objects define.

usage: check_layers.py --root DIR [--objects LIST_FILE]
"""
import argparse
import collections
import os
import re
import subprocess
import sys

ROW = re.compile(r'^\|\s*(\d+)\s*\|\s*`([a-z_]+)`\s*\|')
NM_LINE = re.compile(r'^(.*?\.o(?:bj)?):\s*(?:[0-9a-fA-F]+\s+)?(\S)\s+(.*)$')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"')


def read_layers(root):
    layers = {}
    with open(os.path.join(root, 'docs', 'architecture.md'), encoding='utf-8') as doc:
        for line in doc:
            m = ROW.match(line)
            if m:
                layers[m.group(2)] = int(m.group(1))
    return layers


def check_includes(root, layers):
    faults = []
    src = os.path.join(root, 'src')
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in layers:
            faults.append(f'src/{folder}: folder missing from the layer table of docs/architecture.md')
            continue
        for dirpath, _, names in os.walk(path):
            for name in sorted(names):
                file = os.path.join(dirpath, name)
                with open(file, encoding='utf-8', errors='replace') as text:
                    for number, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in layers and layers[m.group(1)] > layers[folder]:
                            faults.append(f'{os.path.relpath(file, root)}:{number}: {folder} (layer {layers[folder]}) '
                                          f'includes {line.strip()[len("#include "):]} of {m.group(1)} '
                                          f'(layer {layers[m.group(1)]})')
    return faults


def folder_of(object_path, layers):
    parts = object_path.replace('\\', '/').split('/')
    for i in range(len(parts) - 2, -1, -1):
        if parts[i] == 'src' and parts[i + 1] in layers and i + 2 < len(parts):
            return parts[i + 1]
    return None


def nm(args, objects):
    """{object: [(type, symbol)]} from one nm run per batch."""
    table = collections.defaultdict(list)
    for start in range(0, len(objects), 200):
        out = subprocess.run(['nm', '-A', '-C'] + args + objects[start:start + 200],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            m = NM_LINE.match(line)
            if m:
                table[m.group(1)].append((m.group(2), m.group(3)))
    return table


def check_symbols(objects, layers):
    objects = [o for o in objects if folder_of(o, layers)]
    defined = collections.defaultdict(set)
    for obj, symbols in nm(['--defined-only'], objects).items():
        for kind, symbol in symbols:
            if kind in 'TDBRVWGSuiv':
                defined[symbol].add(folder_of(obj, layers))
    faults = []
    for obj, symbols in sorted(nm(['-u'], objects).items()):
        folder = folder_of(obj, layers)
        for _, symbol in symbols:
            owners = defined.get(symbol)
            if owners and min(layers[f] for f in owners) > layers[folder]:
                source = re.sub(r'^.*?/src/', 'src/', obj.replace('\\', '/'))
                source = re.sub(r'\.o(bj)?$', '', source)
                owner = min(owners, key=layers.get)
                faults.append(f'{source}: {folder} (layer {layers[folder]}) uses {symbol}, '
                              f'defined only in {owner} (layer {layers[owner]})')
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--objects', help='a file listing the engine\'s object files, one a line')
    args = parser.parse_args()
    layers = read_layers(args.root)
    if not layers:
        print('no layer table found in docs/architecture.md', file=sys.stderr)
        return 1
    faults = check_includes(args.root, layers)
    include_count = len(faults)
    if args.objects:
        with open(args.objects, encoding='utf-8') as listing:
            objects = [line.strip() for line in listing.read().replace(';', '\n').splitlines() if line.strip()]
        missing = [o for o in objects if not os.path.exists(o)]
        if missing:
            print(f'object file not built: {missing[0]}', file=sys.stderr)
            return 1
        faults += check_symbols(objects, layers)
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f'layers: {len(layers)} folders; {include_count} upward includes, '
          f'{len(faults) - include_count} upward symbol uses')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
