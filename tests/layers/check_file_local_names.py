#!/usr/bin/env python3
"""Holds the batched builds to their one rule: a batch never changes what a name means.

The builds of the test command compile the engine in batches of files (CMake's
unity build): the files of a batch are one translation unit, so a name one file
keeps for itself is seen by every file after it in the batch. Two files that
define one such name would then meet: a redefinition fails to compile, but an
overload of other parameter types silently takes the other file's calls, and
which files meet depends on the order and size of the batches. So no two
engine files of one batched target may define one name of their own, whatever
its kind, and nothing a file sets up for itself may outlive it:

- a file's own names: what it defines at namespace scope (in an anonymous
  namespace, `static`, or with external linkage but declared in no header):
  functions, variables, types, type aliases and the enumerators of unscoped
  enumerations, compared by their last name, whatever their namespaces or
  parameters;
- a file's own name is no name a header declares at namespace scope (a
  function, variable, type or enumerator, in any namespace): a header's
  function of that name called in a later file of the batch would find the
  file's own as well, and an overload of other parameter types would take
  its calls. That holds for the headers outside the source tree the batches
  include too (the C library's `lround`, at global scope, read after the
  preprocessor, as the libraries declare through macros): a file-local
  `lround(int)` would take a later file's `lround(3)`;
- a source file declares no function of external linkage that a header
  declares: its own declaration could be of other parameters, an overload
  no header knows (the file includes the header instead). An external
  function defined with no declaration before it, the other way to such an
  overload, fails the users' build (GCC's -Wmissing-declarations);
- a macro a file defines is #undef'd before the file ends;
- a pragma that pushes or sets a state for the rest of the translation unit
  (`pack`, `GCC diagnostic push`, `push_options`, `visibility push`) is
  popped or reset before the file ends, nor does a header the file brings
  leave one: a packing left set changes the layout of a later file's
  structures without a word;
- no using-directive or using-declaration at namespace scope.

Each file is read after the preprocessor, with the flags its build compiles it
with (compile_commands.json of the build named), so that the names macros
define count too; only the file's own lines are kept, and Universal Ctags
lists their definitions; the text of the headers outside the source tree is
kept once, from the first batch that reaches each, and listed by one Ctags
run. Files a build compiles alone (outside every batch) are checked for the
first rule against nothing, as no other file reaches them.

Usage: check_file_local_names.py --build BUILD_DIR [--source SOURCE_DIR] [--jobs N]
Exits 1 and lists each meeting when the rule is broken, 0 otherwise.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import threading

# The targets whose files are compiled in batches, each batching only its own.
BATCHED_TARGETS = ("vantor_engine", "vantor_physics_objects", "box2d", "box2d_unchanged")
OWN_KINDS = {"function", "prototype", "variable", "class", "struct", "union", "enum", "typedef"}
ANONYMOUS = re.compile(r"^__anon[0-9a-f]+$")
LINE_MARK = re.compile(r'^# (\d+) "((?:[^"\\]|\\.)*)"')
# The preprocessor's own lines for what a file defines and #undefs (-dD).
# (At the start of a line, outside raw strings, whose lines the preprocessor keeps.)
DEFINE = re.compile(r"^#define (\w+)")
UNDEF = re.compile(r"^#undef (\w+)")
# A static assertion, which Ctags may take for a declaration of the type it converts to.
STATIC_ASSERT = re.compile(r"^/\^\s*static_assert\b")
RAW_STRING = re.compile(r'R"([^ ()\\\t\n]{0,16})\((.*?)\)\1"', re.S)
# The pragmas that push a state or set one for the rest of the translation
# unit, and those that pop or reset it: (kind, opens?) by the pragma's words.
PRAGMA = re.compile(r"^\s*#\s*pragma\s+(.*?)\s*$")
PACK = re.compile(r"^pack\s*\(\s*(.*?)\s*\)$")
STACKED = (
    (re.compile(r"^(GCC|clang)\s+diagnostic\s+push$"), "diagnostic", True),
    (re.compile(r"^(GCC|clang)\s+diagnostic\s+pop$"), "diagnostic", False),
    (re.compile(r"^GCC\s+push_options$"), "options", True),
    (re.compile(r"^GCC\s+pop_options$"), "options", False),
    (re.compile(r"^GCC\s+visibility\s+push\b"), "visibility", True),
    (re.compile(r"^GCC\s+visibility\s+pop$"), "visibility", False),
)


def target_of(entry):
    out = entry.get("output") or ""
    if not out:
        words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        if "-o" in words:
            out = words[words.index("-o") + 1]
    for target in BATCHED_TARGETS:
        if "/" + target + ".dir/" in "/" + out:
            return target
    return None


def compile_words(entry):
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    if os.path.basename(words[0]) == "ccache":
        words = words[1:]
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if word in ("-c", "-MD", "-MMD") or word == entry["file"]:
            continue
        kept.append(word)
    return kept


def read_units(build):
    """Each batched target's compiles: (compiled file, compile words, its engine files, in a batch?)."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    units = collections.defaultdict(list)
    any_batch = any("/Unity/unity_" in e["file"] for e in entries)
    for entry in entries:
        target = target_of(entry)
        if target is None:
            continue
        words = compile_words(entry)
        path = entry["file"]
        if "/Unity/unity_" in path:
            with open(path) as f:
                members = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
            units[target].append((path, words, [os.path.realpath(m) for m in members], True))
        else:
            # A build without batches: every file is held to the rule.
            units[target].append((path, words, [os.path.realpath(path)], not any_batch))
    return units


class PragmaStates:
    """The pragma states a stretch of preprocessed code leaves set: each open push, each packing set."""

    def __init__(self):
        self.open = []  # (kind, where, text), oldest first

    def read(self, text, where):
        m = PRAGMA.match(text)
        if not m:
            return
        words = m.group(1)
        if pack := PACK.match(words):
            args = [a.strip() for a in pack.group(1).split(",") if a.strip()]
            if not args:
                # pack(): the default packing again (pushed states stay pushed).
                self.open = [o for o in self.open if o[0] != "pack set"]
            elif args[0] == "push":
                self.open.append(("pack", where, words))
            elif args[0] == "pop":
                self.close("pack")
                self.open = [o for o in self.open if o[0] != "pack set"]
            elif args[0] != "show":
                self.open.append(("pack set", where, words))
            return
        for pattern, kind, opens in STACKED:
            if pattern.match(words):
                if opens:
                    self.open.append((kind, where, words))
                else:
                    self.close(kind)
                return

    def close(self, kind):
        for k in range(len(self.open) - 1, -1, -1):
            if self.open[k][0] == kind:
                del self.open[k]
                return

    def left_open(self):
        """Problems for what is still set, and a fresh start."""
        problems = [f"{where}: `#pragma {text}` is still in force where the file ends" for _, where, text in self.open]
        self.open = []
        return problems


class OutsideHeaders:
    """The text after the preprocessor of each header outside the source tree
    (the system's and the libraries'), kept once: the first batch to reach a
    header keeps its lines."""

    def __init__(self, source):
        self.inside = os.path.join(source, "")
        self.lock = threading.Lock()
        self.claimed = set()
        self.texts = {}

    def outside(self, real):
        return not real.startswith(self.inside)

    def claim(self, real):
        with self.lock:
            if real in self.claimed:
                return False
            self.claimed.add(real)
            return True

    def keep(self, texts):
        with self.lock:
            self.texts.update(texts)


def own_lines(compiled, words, directory, members, outside):
    """Each engine file's own lines after the preprocessor, at their line numbers,
    and the pragmas a file (or a header it brought) left in force at its end;
    the lines of the headers outside the source tree that no batch kept yet
    go to outside.

    A batch is preprocessed once, as its build compiles it: what a file's
    lines become there is what the check reads."""
    result = subprocess.run(words + ["-E", "-dD", compiled], cwd=directory, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{compiled}: the preprocessor failed:\n{result.stderr}")
    texts = {member: [] for member in members}
    batch = os.path.realpath(compiled) not in texts
    pragmas, left_open = PragmaStates(), []
    reals, kept, seen = {}, {}, set()
    lines, number, path, other = None, 0, compiled, None
    for line in result.stdout.splitlines():
        mark = LINE_MARK.match(line)
        if mark:
            number = int(mark.group(1))
            path = mark.group(2)
            real = reals.get(path)
            if real is None:
                real = reals[path] = "<" if path.startswith("<") else os.path.realpath(path)
            if batch and " 2" in line[mark.end():] and real == os.path.realpath(compiled):
                # Back in the batch's own file: the file included last has ended.
                left_open += pragmas.left_open()
            lines = None if real == "<" else texts.get(real)
            if lines is None and real != "<" and real not in seen:
                seen.add(real)
                if outside.outside(real) and outside.claim(real):
                    kept[real] = []
            other = kept.get(real)
            continue
        if line.startswith("#"):
            pragmas.read(line, f"{path}:{number}")
        elif other is not None:
            other.append(line)
        if lines is not None and number > 0:
            while len(lines) < number:
                lines.append("")
            lines[number - 1] = line if not lines[number - 1] else lines[number - 1] + " " + line
        number += 1
    left_open += pragmas.left_open()
    outside.keep({real: "\n".join(text) + "\n" for real, text in kept.items()})
    return {member: "\n".join(lines) + "\n" for member, lines in texts.items()}, left_open


def ctags(texts):
    """Universal Ctags' definitions of each file's text given, by file (one ctags run for them all)."""
    args = ["ctags", "--output-format=json", "--fields=+nKSZ", "--kinds-C++=+pUN", "--language-force=C++", "-f", "-"]
    with tempfile.TemporaryDirectory() as folder:
        files = {}
        for number, (path, text) in enumerate(texts.items()):
            name = os.path.join(folder, f"{number}.cpp")
            files[name] = path
            with open(name, "w") as f:
                f.write(text)
        result = subprocess.run(args + list(files), capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{', '.join(texts)}: ctags failed:\n{result.stderr}")
    tags = {path: [] for path in texts}
    for line in result.stdout.splitlines():
        tag = json.loads(line)
        if tag.get("_type") == "tag":
            tags[files[tag["path"]]].append(tag)
    return tags


def namespace_scope(tag):
    """Whether a definition stands at namespace scope (any namespace)."""
    return not tag.get("scope") or tag.get("scopeKind") == "namespace"


def scope_of_enum(tags):
    """Unscoped enumerations' full names, whose enumerators join the scope around them."""
    unscoped = set()
    for tag in tags:
        if tag["kind"] == "enum" and namespace_scope(tag) and not re.search(r"\benum\s+(class|struct)\b",
                                                                           tag.get("pattern", "")):
            unscoped.add((tag.get("scope", "") + "::" + tag["name"]).lstrip(":"))
    return unscoped


def header_names(source):
    """The names the engine's headers declare: every one (such a name is shared
    on purpose), those at namespace scope, with a header declaring each, and
    those of them a header declares as functions."""
    headers = [os.path.join(d, f) for top in ("src", "third_party") for d, _, fs in os.walk(os.path.join(source, top))
               for f in fs if f.endswith(".h")]
    args = ["ctags", "--output-format=json", "--fields=+nKSZ", "--kinds-C++=+px", "--language-force=C++", "-f", "-"]
    result = subprocess.run(args + headers, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"ctags failed on the headers:\n{result.stderr}")
    tags = [json.loads(line) for line in result.stdout.splitlines() if '"_type": "tag"' in line]
    unscoped = scope_of_enum(tags)
    shared, declared, functions = set(), {}, set()
    for tag in tags:
        shared.add(tag["name"])
        kind = tag["kind"]
        if kind == "enumerator":
            outer = tag.get("scope", "") in unscoped and tag.get("scopeKind") == "enum"
        else:
            outer = kind in OWN_KINDS | {"externvar"} and namespace_scope(tag)
        if outer and not tag["name"].startswith("__anon"):
            where = f"{os.path.relpath(tag['path'], source)}:{tag.get('line', 0)}"
            declared.setdefault(tag["name"], where)
            if kind in ("function", "prototype"):
                functions.add(tag["name"])
    return shared, declared, functions


def outside_names(texts):
    """The names the headers outside the source tree declare at global scope
    (those a call without a namespace finds), with a header declaring each."""
    declared = {}
    for path, tags in sorted(ctags(texts).items()):
        unscoped = scope_of_enum(tags)
        for tag in tags:
            name, kind = tag["name"], tag["kind"]
            if name.startswith("_"):
                continue
            if kind == "enumerator":
                outer = tag.get("scope", "") in unscoped and "::" not in tag.get("scope", "")
            else:
                outer = kind in OWN_KINDS | {"externvar", "name"} and not tag.get("scope")
            if outer:
                declared.setdefault(name, path)
    return declared


def check_compile(compiled, words, directory, members, batched, shared, declared, functions, outside):
    """Each engine file of one compile: (file, own names with their lines, problems of the file alone)."""
    texts, left_open = own_lines(compiled, words, directory, members, outside)
    tags = ctags(texts)
    checked = [(path, *check_file(path, texts[path], tags[path], batched, shared, declared, functions))
               for path in members]
    if batched and checked:
        checked[0][2].extend(left_open)
    return checked


def own_declaration(tag):
    """Whether a declaration without a body is of the file's own function (Ctags
    marks every one in a source file as the file's): in an anonymous namespace
    or `static`. Another is a header's function declared again."""
    if any(ANONYMOUS.match(part) for part in tag.get("scope", "").split("::")):
        return True
    before = tag.get("pattern", "").split(tag["name"], 1)[0]
    return re.search(r"\bstatic\b", before) is not None


def check_file(path, text, tags, batched, shared, declared, functions):
    """(own names with their lines, problems of the file alone), from its text and its tags."""
    problems = []
    if batched:
        defined = {}
        code = RAW_STRING.sub(lambda m: "\n" * m.group(0).count("\n"), text)
        for number, line in enumerate(code.splitlines(), 1):
            if m := DEFINE.match(line):
                defined[m.group(1)] = number
            elif m := UNDEF.match(line):
                defined.pop(m.group(1), None)
        for name, number in sorted(defined.items(), key=lambda item: item[1]):
            problems.append(f"{path}:{number}: the macro {name} is not #undef'd before the file ends")
    unscoped = scope_of_enum(tags)
    names = collections.defaultdict(list)
    for tag in tags:
        kind, name, line = tag["kind"], tag["name"], tag.get("line", 0)
        if name.startswith("__anon") or name == "main" or STATIC_ASSERT.match(tag.get("pattern", "")):
            continue
        if kind in ("using", "name"):
            if namespace_scope(tag) and batched:
                what = "using namespace " + name if kind == "using" else "using " + name
                problems.append(f"{path}:{line}: `{what}` at namespace scope reaches the files after it in a batch")
            continue
        scope = tag.get("scope", "")
        if scope.split("::")[0] == "std":
            continue
        if kind == "enumerator":
            if tag.get("scopeKind") != "enum" or scope not in unscoped:
                continue
        elif kind not in OWN_KINDS or not namespace_scope(tag):
            continue
        internal = tag.get("file") or any(ANONYMOUS.match(part) for part in scope.split("::"))
        if not internal and name in shared:
            continue
        if batched and name in declared:
            if kind != "prototype" or own_declaration(tag):
                problems.append(f"{path}:{line}: {name} is the file's own, and {declared[name]} declares {name} at "
                                "namespace scope: in a batch a later file's calls of the header's could find the file's")
            elif name in functions:
                problems.append(f"{path}:{line}: the file declares {name} itself, and {declared[name]} declares it: "
                                "a declaration of its own could be of other parameters, an overload no header knows "
                                "that in a batch takes a later file's calls (include the header)")
        names[name].append(line)
    return names, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="a build folder with compile_commands.json")
    parser.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    options = parser.parse_args()
    source = os.path.realpath(options.source)
    units = read_units(options.build)
    if not units:
        print(f"{options.build}: no engine file in compile_commands.json", file=sys.stderr)
        return 1
    shared, declared, functions = header_names(source)
    outside = OutsideHeaders(source)
    problems = []
    batched_owners = collections.defaultdict(list)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for target, files in sorted(units.items()):
            jobs = {pool.submit(check_compile, compiled, words, options.build, members, batched, shared, declared,
                                functions, outside): batched
                    for compiled, words, members, batched in files}
            owners = collections.defaultdict(list)
            count = 0
            for job in concurrent.futures.as_completed(jobs):
                for path, names, own_problems in job.result():
                    count += 1
                    problems.extend(own_problems)
                    if jobs[job]:
                        for name, lines in names.items():
                            owners[name].append((os.path.relpath(path, source), min(lines)))
            for name, places in sorted(owners.items()):
                batched_owners[name].extend(places)
                if len(places) > 1:
                    where = ", ".join(f"{p}:{line}" for p, line in sorted(places))
                    problems.append(f"{target}: {name} is defined by {len(places)} files of its own: {where}")
            print(f"{target}: {count} files, {len(owners)} names of their own")
    # The headers outside the source tree, once all batches are read.
    library = outside_names(outside.texts)
    print(f"headers outside the source tree: {len(outside.texts)}, {len(library)} names at global scope")
    for name, places in sorted(batched_owners.items()):
        if name in library:
            for p, line in sorted(places):
                problems.append(f"{p}:{line}: {name} is the file's own, and {library[name]} declares {name} at "
                                "global scope: in a batch a later file's calls of the library's could find the file's")
    for problem in sorted(problems):
        print(problem)
    if problems:
        print(f"{len(problems)} problems: a batch of these files could change what a name means", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
