#!/usr/bin/env python3
"""Lists the engine's symbols that a module opened at run time uses.

The module's objects leave the engine's functions and data undefined; the
program that opens the module must keep those symbols (the archive members
that define them are pulled in) and export them, and only them. Objects of
vague linkage that both define (the static data of inline functions and
templates) are exported too, so that the module shares the program's copy.
Writes a linker response file: an --undefined option for each symbol and a
--dynamic-list naming them all (written beside it).

usage: module_exports.py --nm NM --engine ARCHIVE --module OBJECT... --out FILE
"""
import argparse
import subprocess


def symbols(nm, args, files):
    """The (name, type letter) pairs nm prints for the files."""
    out = subprocess.run([nm, '--format=posix'] + args + files, check=True, capture_output=True, text=True).stdout
    found = set()
    for line in out.splitlines():
        parts = line.split()
        # "name type [value size]"; archive members and file names end with ':' or ']:'.
        if len(parts) < 2 or line.endswith(':'):
            continue
        found.add((parts[0], parts[1]))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--nm', default='nm')
    parser.add_argument('--engine', required=True)
    parser.add_argument('--module', nargs='+', required=True)
    parser.add_argument('--out', required=True)
    args = parser.parse_args()

    engine = symbols(args.nm, ['--defined-only', '--extern-only'], [args.engine])
    engine_names = {name for name, _ in engine}
    engine_shared = {name for name, kind in engine if kind in ('V', 'u')}
    module = symbols(args.nm, ['--extern-only'], args.module)
    used = {name for name, kind in module if kind == 'U' and name in engine_names}
    shared = {name for name, kind in module if kind in ('V', 'u') and name in engine_shared}
    names = sorted(used | shared)

    dynamic_list = args.out + '.list'
    with open(dynamic_list, 'w', encoding='utf-8') as listing:
        listing.write('{\n' + ''.join('  %s;\n' % name for name in names) + '};\n')
    with open(args.out, 'w', encoding='utf-8') as response:
        response.write(''.join('--undefined=%s\n' % name for name in sorted(used)))
        response.write('--dynamic-list=%s\n' % dynamic_list)


if __name__ == '__main__':
    main()
