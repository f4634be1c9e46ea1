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
- a function of external linkage a source file defines, inline, constexpr,
  a template or a template's specialisation as well, is exactly one a
  header declares (its namespace, parameter types, template parameters and
  the arguments it specialises for; the parameters' names and a by-value
  parameter's own const aside), or the file's own, whose name no header
  declares: an overload or a specialisation of a header's function takes a
  later file's calls. Its definition gives no default argument, and a
  variable of external linkage that a header's name names is the one the
  header declares (-Wmissing-declarations, in the users' build, leaves
  inline functions and templates out);
- an operator a source file defines at namespace scope takes a type the file
  defines, or is exactly one a header declares: a later file of the batch
  that compares library or engine types would find it. A source file
  specialises a class template (`std::hash` as well) or a member of one only
  for a type it defines, defines nothing in namespace `std` for others'
  types, and has no explicit specialisation Ctags does not list (a variable
  template's, a static member's): a later file that uses the template for
  those arguments gets the specialisation, alone the template;
- a source file declares no function of external linkage that a header
  declares, nor a deduction guide of a header's class template: its own
  declaration could be of other parameters, an overload no header knows
  (the file includes the header instead);
- two headers declare no functions of one name that one call could choose
  between (a count of arguments both take), nor one function with other
  default arguments: a file that includes one of them finds the other's
  too after a file of its batch that includes that one;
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
lists their definitions; the text of each header is kept once, from the
first batch that reaches it, and the headers are listed by one Ctags run for
those of the source tree (the functions they declare through macros count)
and one for those outside it. Files a build compiles alone (outside every
batch) are checked for the first rule against nothing, as no other file
reaches them. tests/layers/names_check_test.py runs the check over small
trees of each kind.

Usage: check_file_local_names.py --build BUILD_DIR [--source SOURCE_DIR] [--jobs N]
Exits 1 and lists each meeting when the rule is broken, 0 otherwise.
"""

import argparse
import collections
import concurrent.futures
import itertools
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
# An explicit instantiation, which Ctags may take for a variable of the template's name.
INSTANTIATION = re.compile(r"^/\^\s*(extern\s+)?template\s+(?!<)")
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


class HeaderTexts:
    """The text after the preprocessor of each header, kept once: the first
    batch to reach a header keeps its lines. Those outside the source tree
    (the system's and the libraries') in the order read; the engine's own
    (and Box2D's) at their line numbers."""

    def __init__(self, source):
        self.inside = os.path.join(source, "")
        self.lock = threading.Lock()
        self.claimed = set()
        self.texts = {}
        self.engine = {}

    def outside(self, real):
        return not real.startswith(self.inside)

    def claim(self, real):
        with self.lock:
            if real in self.claimed:
                return False
            self.claimed.add(real)
            return True

    def keep(self, texts, engine):
        with self.lock:
            self.texts.update(texts)
            self.engine.update(engine)


def own_lines(compiled, words, directory, members, headers):
    """Each engine file's own lines after the preprocessor, at their line numbers,
    and the pragmas a file (or a header it brought) left in force at its end;
    the lines of the headers that no batch kept yet go to headers.

    A batch is preprocessed once, as its build compiles it: what a file's
    lines become there is what the check reads."""
    result = subprocess.run(words + ["-E", "-dD", compiled], cwd=directory, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{compiled}: the preprocessor failed:\n{result.stderr}")
    texts = {member: [] for member in members}
    own = os.path.realpath(compiled)
    batch = own not in texts
    pragmas, left_open = PragmaStates(), []
    reals, kept, engine, seen = {}, {}, {}, set()
    lines, number, path, other = None, 0, compiled, None
    for line in result.stdout.splitlines():
        mark = LINE_MARK.match(line)
        if mark:
            number = int(mark.group(1))
            path = mark.group(2)
            real = reals.get(path)
            if real is None:
                real = reals[path] = "<" if path.startswith("<") else os.path.realpath(path)
            if batch and " 2" in line[mark.end():] and real == own:
                # Back in the batch's own file: the file included last has ended.
                left_open += pragmas.left_open()
            lines = None if real == "<" else texts.get(real)
            if lines is None and real != "<" and real not in seen:
                seen.add(real)
                # (Not the batch's own file, nor the working folder the preprocessor names.)
                if real != own and headers.claim(real) and os.path.isfile(real):
                    (kept if headers.outside(real) else engine)[real] = []
            other = kept.get(real)
            if lines is None:
                lines = engine.get(real)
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
    headers.keep({real: "\n".join(text) + "\n" for real, text in kept.items()},
                 {real: "\n".join(text) + "\n" for real, text in engine.items()})
    return {member: "\n".join(lines) + "\n" for member, lines in texts.items()}, left_open


CTAGS = ["ctags", "--output-format=json", "--fields=+nKSZ", "--fields-C++=+{properties}{template}{specialization}",
         "--language-force=C++", "-f", "-"]


def ctags(texts):
    """Universal Ctags' definitions and declarations of each file's text given, by file (one ctags run for them all)."""
    with tempfile.TemporaryDirectory() as folder:
        files = {}
        for number, (path, text) in enumerate(texts.items()):
            name = os.path.join(folder, f"{number}.cpp")
            files[name] = path
            with open(name, "w") as f:
                f.write(text)
        result = subprocess.run(CTAGS + ["--kinds-C++=+pxUN"] + list(files), capture_output=True, text=True)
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


# What a function is, for telling one function from another of its name: the
# types of its parameters (without their names, default arguments, the
# keywords of elaborated types or a by-value parameter's own const), its
# template parameters and the arguments it specialises a template for.
TOKEN = re.compile(r"\.\.\.|::|&&|\w+|\S")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
ATTRIBUTE = re.compile(r"\[\[.*?\]\]|\b__attribute__\s*\(\(.*?\)\)")
BUILTIN_TYPES = {"void", "bool", "char", "wchar_t", "char8_t", "char16_t", "char32_t", "short", "int", "long", "float",
                 "double", "signed", "unsigned", "auto"}
CV = {"const", "volatile"}
ELABORATED = {"struct", "class", "union", "enum", "typename"}
OPERATOR = re.compile(r"^operator\b(?!\w)")


def split_outside(text, separator):
    """text split at each separator outside brackets."""
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch in "(<[{":
            depth += 1
        elif ch in ")>]}":
            depth -= 1
        elif ch == separator and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


def outside_brackets(tokens):
    """The indexes of the tokens outside every bracket."""
    depth, kept = 0, []
    for i, token in enumerate(tokens):
        if token in ("(", "<", "[", "{"):
            depth += 1
        elif token in (")", ">", "]", "}"):
            depth -= 1
        elif depth == 0:
            kept.append(i)
    return kept


def parameter_type(text):
    """A parameter's type as a call sees it: its tokens without its name, the
    keywords of an elaborated type or a by-value parameter's own const; an
    array a pointer."""
    tokens = [t for t in TOKEN.findall(text) if t not in ELABORATED]
    # The name: inside the parentheses of a pointer to a function, before an
    # array's brackets, else last.
    at = len(tokens) - 1
    for i in range(len(tokens) - 1):
        if tokens[i] == "(" and tokens[i + 1] in ("*", "&", "&&"):
            j = i + 1
            while j < len(tokens) and tokens[j] in {"*", "&", "&&"} | CV:
                j += 1
            at = j if j + 1 < len(tokens) and tokens[j + 1] == ")" else -1
            break
    else:
        if "[" in tokens:
            at = tokens.index("[") - 1
    if (0 < at < len(tokens) and IDENTIFIER.fullmatch(tokens[at]) and tokens[at] not in BUILTIN_TYPES | CV
            and tokens[at - 1] != "::" and any(IDENTIFIER.fullmatch(t) and t not in CV for t in tokens[:at])):
        del tokens[at]
    if "[" in tokens:
        first = tokens.index("[")
        tokens = tokens[:first] + ["*"] + [t for t in tokens[first:] if t not in "[]" and not t.isdigit()]
    outer = outside_brackets(tokens)
    if not any(tokens[i] in ("*", "&", "&&") for i in outer):
        tokens = [t for i, t in enumerate(tokens) if not (t in CV and i in outer)]
    else:
        while tokens and tokens[-1] in CV:
            tokens.pop()
    # The parameters of a function type within (a pointer to a function, a
    # std::function's argument) the same way.
    kept, i = [], 0
    while i < len(tokens):
        if tokens[i] == "(" and i + 1 < len(tokens) and tokens[i + 1] not in ("*", "&", "&&"):
            depth, end = 0, i
            for end in range(i, len(tokens)):
                depth += (tokens[end] == "(") - (tokens[end] == ")")
                if depth == 0:
                    break
            kept.append("(" + ", ".join(parameters(" ".join(tokens[i:end + 1]))[0]) + ")")
            i = end + 1
        else:
            kept.append(tokens[i])
            i += 1
    return " ".join(kept)


def parameters(signature):
    """(parameter types, fewest arguments, most arguments or None for any, default arguments) of a signature."""
    text = ATTRIBUTE.sub(" ", signature or "()").strip()
    depth = 0
    for i, ch in enumerate(text):
        depth += (ch == "(") - (ch == ")")
        if depth == 0:
            text = text[1:i]
            break
    params = [p for p in split_outside(text, ",") if p.strip()]
    if [p.strip() for p in params] == ["void"]:
        params = []
    types, defaults, fewest, most = [], [], 0, len(params)
    for param in params:
        head, *default = split_outside(param, "=")
        if "..." in TOKEN.findall(head):
            most = None
        elif not default:
            fewest += 1
        types.append(parameter_type(head))
        defaults.append(" ".join(TOKEN.findall(default[0])) if default else None)
    return tuple(types), fewest, most, tuple(defaults)


def template_words(text):
    return " ".join(TOKEN.findall(re.sub(r"\bclass\b", "typename", text or "")))


class Function:
    """A function as a tag shows it: the name it is called by and what tells it from another of that name."""

    def __init__(self, tag, where):
        self.scope = tag.get("scope", "")
        self.name = tag["name"]
        self.types, self.fewest, self.most, self.defaults = parameters(tag.get("signature"))
        self.template = template_words(tag.get("template"))
        self.specialisation = template_words(tag.get("specialization"))
        self.where = where
        self.header = where.rsplit(":", 1)[0]
        self.written = (tag.get("template"), tag.get("specialization") or "", tag.get("signature") or "()")

    def key(self):
        return self.types, self.template, self.specialisation

    def shown(self):
        template, specialisation, signature = self.written
        name = (self.scope + "::" + self.name).lstrip(":")
        return f"{'template ' + template + ' ' if template else ''}{name}{specialisation}{signature}"

    def takes_a_call_of(self, other):
        """Whether some count of arguments suits both: a call of one could choose the other."""
        return (self.most is None or self.most >= other.fewest) and (other.most is None or other.most >= self.fewest)


SPECIALISED_KINDS = {"class", "struct", "union", "function", "prototype"}
EXPLICIT_SPECIALISATION = re.compile(r"\btemplate\s*<\s*>")


def specialisation(tag):
    return bool(tag.get("specialization")) or tag.get("template") == "<>"


class HeaderDeclarations:
    """What the headers of the source tree (the engine's and Box2D's) declare,
    read after the preprocessor: the functions at namespace scope and the
    function templates' specialisations by name, the variables at namespace
    scope, and each name they declare at namespace scope."""

    def __init__(self, texts, source):
        self.functions = collections.defaultdict(list)
        self.variables, self.variable_names = set(), set()
        self.function_names = {}
        self.names = {}
        for path, tags in sorted(ctags(texts).items()):
            relative = os.path.relpath(path, source)
            unscoped = scope_of_enum(tags)
            for tag in tags:
                kind, name = tag["kind"], tag["name"]
                if ANONYMOUS.match(name) or any(ANONYMOUS.match(p) for p in tag.get("scope", "").split("::")):
                    continue
                where = f"{relative}:{tag.get('line', 0)}"
                if kind in ("function", "prototype") and (namespace_scope(tag) or specialisation(tag)):
                    self.functions[(tag.get("scope", ""), name)].append(Function(tag, where))
                    self.function_names.setdefault(name, where)
                elif kind in ("variable", "externvar") and namespace_scope(tag):
                    self.variables.add((tag.get("scope", ""), name))
                    self.variable_names.add(name)
                elif kind == "enumerator":
                    if tag.get("scope", "") not in unscoped or tag.get("scopeKind") != "enum":
                        continue
                elif kind not in OWN_KINDS or not namespace_scope(tag):
                    continue
                self.names.setdefault(name, where)

    def overloads_apart(self):
        """Problems: a name's functions, declared by two headers, that one call could choose between."""
        problems = []
        for functions in self.functions.values():
            for one, other in itertools.combinations(sorted(functions, key=lambda f: f.where), 2):
                if one.header == other.header:
                    continue
                if one.key() != other.key() and one.takes_a_call_of(other):
                    why = "with other parameters"
                elif one.key() == other.key() and one.defaults != other.defaults:
                    why = "with other default arguments"
                else:
                    continue
                problems.append(f"{one.where}: {one.shown()} and {other.where}: {other.shown()} are declared by two "
                                f"headers {why}: a file that includes one finds the other too after a file of its "
                                "batch that includes that, and a call of its own may choose it (one header declares "
                                "a name's overloads and default arguments)")
        return problems

    def declares_exactly(self, function):
        return any(d.key() == function.key() for d in self.functions.get((function.scope, function.name), ()))

    def declaring(self, name):
        """Where a header declares a function of that name (in any namespace), or None."""
        return self.function_names.get(name)


def header_names(source):
    """The names the engine's headers declare, read as they are written: every
    one (such a name is shared on purpose), and those at namespace scope, with a
    header declaring each."""
    headers = [os.path.join(d, f) for top in ("src", "third_party") for d, _, fs in os.walk(os.path.join(source, top))
               for f in fs if f.endswith(".h")]
    result = subprocess.run(CTAGS + ["--kinds-C++=+px"] + headers, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"ctags failed on the headers:\n{result.stderr}")
    tags = [json.loads(line) for line in result.stdout.splitlines() if '"_type": "tag"' in line]
    unscoped = scope_of_enum(tags)
    shared, declared = set(), {}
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
    return shared, declared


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


def read_compile(compiled, words, directory, members, batched, headers):
    """Each engine file of one compile: (file, its tags, problems of its text)."""
    texts, left_open = own_lines(compiled, words, directory, members, headers)
    tags = ctags(texts)
    read = [(path, tags[path], macros_left(path, texts[path]) + unread_specialisations(path, texts[path], tags[path])
             if batched else []) for path in members]
    if batched and read:
        read[0][2].extend(left_open)
    return read


def macros_left(path, text):
    """Problems: the macros a file defines and leaves defined."""
    defined = {}
    code = RAW_STRING.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    for number, line in enumerate(code.splitlines(), 1):
        if m := DEFINE.match(line):
            defined[m.group(1)] = number
        elif m := UNDEF.match(line):
            defined.pop(m.group(1), None)
    return [f"{path}:{number}: the macro {name} is not #undef'd before the file ends"
            for name, number in sorted(defined.items(), key=lambda item: item[1])]


def unread_specialisations(path, text, tags):
    """Problems: the explicit specialisations of a file that Ctags lists as
    none it reads (of a variable template, of a class template's static
    member), which the check could not hold."""
    read = {tag.get("line", 0) for tag in tags if specialisation(tag) and tag["kind"] in SPECIALISED_KINDS}
    code = RAW_STRING.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    return [f"{path}:{number}: an explicit specialisation of another kind than a class's or a function's: a later "
            "file of its batch that uses the template for its arguments gets it, alone the template (it lives in "
            "the header that declares the template)"
            for number, line in enumerate(code.splitlines(), 1)
            if EXPLICIT_SPECIALISATION.search(line) and not read & {number, number + 1, number + 2}]


def own_declaration(tag):
    """Whether a declaration without a body is of the file's own function (Ctags
    marks every one in a source file as the file's): in an anonymous namespace
    or `static`. Another is a header's function declared again."""
    if any(ANONYMOUS.match(part) for part in tag.get("scope", "").split("::")):
        return True
    before = tag.get("pattern", "").split(tag["name"], 1)[0]
    return re.search(r"\bstatic\b", before) is not None


def own_types(tags):
    """The types a file defines at namespace scope (not its specialisations of others' templates)."""
    return {tag["name"] for tag in tags if tag["kind"] in ("class", "struct", "union", "enum", "typedef")
            and namespace_scope(tag) and not specialisation(tag)}


def mentions(words, names):
    return any(word in names for word in IDENTIFIER.findall(words))


def check_file(path, tags, batched, shared, declared, headers):
    """(own names with their lines, problems), from a file's tags."""
    problems = []
    unscoped = scope_of_enum(tags)
    types = own_types(tags)
    templates = {tag["name"] for tag in tags if tag["kind"] in ("function", "prototype") and tag.get("template")
                 and namespace_scope(tag) and not specialisation(tag)}
    names = collections.defaultdict(list)
    for tag in tags:
        kind, name, line = tag["kind"], tag["name"], tag.get("line", 0)
        pattern = tag.get("pattern", "")
        if name.startswith("__anon") or name == "main" or STATIC_ASSERT.match(pattern) or INSTANTIATION.match(pattern):
            continue
        scope = tag.get("scope", "")
        function = kind in ("function", "prototype")
        if kind in ("using", "name"):
            if namespace_scope(tag) and batched:
                what = "using namespace " + name if kind == "using" else "using " + name
                problems.append(f"{path}:{line}: `{what}` at namespace scope reaches the files after it in a batch")
            continue
        if specialisation(tag) and (kind in ("class", "struct", "union") or function and not namespace_scope(tag)):
            # A later file of the batch that uses the template for these
            # arguments gets the file's specialisation, alone the template.
            if batched and function:
                check_function(path, tag, declared, headers, types, templates, names, problems)
            elif batched and not mentions(f"{scope} {name} {tag.get('specialization', '')}", types):
                problems.append(f"{path}:{line}: the file specialises {scope + '::' if scope else ''}{name}"
                                f"{tag.get('specialization', '<>')} for types it does not define: a later file of "
                                "its batch that uses the template for them gets the file's specialisation (it lives "
                                "in the header that declares the type)")
            continue
        if scope.split("::")[0] == "std":
            if batched and tag.get("scopeKind") == "namespace" and kind in OWN_KINDS and not mentions(
                    f"{name} {tag.get('signature', '')}", types):
                problems.append(f"{path}:{line}: the file defines {scope}::{name} for types it does not define: a "
                                "later file of its batch finds it, alone the library's (it lives in a header)")
            continue
        if kind == "enumerator":
            if tag.get("scopeKind") != "enum" or scope not in unscoped:
                continue
        elif kind not in OWN_KINDS or not namespace_scope(tag):
            continue
        internal = tag.get("file") or any(ANONYMOUS.match(part) for part in scope.split("::"))
        if function and OPERATOR.match(name) and not mentions(tag.get("signature", ""), types) and (
                internal or not headers.declares_exactly(Function(tag, ""))):
            if batched:
                problems.append(f"{path}:{line}: the file's own {name}{tag.get('signature', '')} takes no type the "
                                "file defines: a later file of its batch that applies the operator to these types "
                                "finds it, alone not (an operator for others' types lives in the header that declares "
                                "them)")
            continue
        if function and not internal:
            if batched:
                check_function(path, tag, declared, headers, types, templates, names, problems)
            continue
        if not internal and name in shared:
            if kind == "variable" and batched and name in declared and (scope, name) not in headers.variables:
                problems.append(f"{path}:{line}: the file's own variable {name} is not the one {declared[name]} "
                                "declares: in a batch a later file's uses of the header's name could find the file's")
            continue
        if batched and name in declared:
            if kind != "prototype" or own_declaration(tag):
                problems.append(f"{path}:{line}: {name} is the file's own, and {declared[name]} declares {name} at "
                                "namespace scope: in a batch a later file's calls of the header's could find the file's")
            elif name not in headers.variable_names:
                # (Ctags takes a variable constructed with arguments for a declaration.)
                problems.append(f"{path}:{line}: the file declares {name} itself, and {declared[name]} declares it: "
                                "a declaration of its own could be of other parameters, an overload no header knows "
                                "(or a deduction guide of a header's class template) that in a batch takes a later "
                                "file's calls (include the header)")
        names[name].append(line)
    return names, problems


def check_function(path, tag, declared, headers, types, templates, names, problems):
    """A function of external linkage the file defines, or a function
    template's specialisation: the one a header declares exactly, else the
    file's own, whose name no header declares."""
    function = Function(tag, f"{path}:{tag.get('line', 0)}")
    name = function.name
    if headers.declares_exactly(function):
        if tag["kind"] == "function" and any(d is not None for d in function.defaults):
            problems.append(f"{function.where}: the file's definition of {function.shown()} gives default arguments: "
                            "a later file of its batch could call it with fewer (they belong in the header)")
        return
    where = headers.declaring(name) or declared.get(name)
    if where is not None:
        problems.append(f"{function.where}: {function.shown()} is no function a header declares, and {where} "
                        f"declares {name}: an overload or a specialisation the file defines takes a later file's "
                        "calls of the header's in a batch (the header declares exactly it, or the file's own helper "
                        "has a name of its own)")
    elif specialisation(tag) and name not in templates and not mentions(
            f"{function.scope} {function.specialisation} {' '.join(function.types)}", types):
        problems.append(f"{function.where}: the file specialises {function.shown()}, a template it does not define, "
                        "for types it does not define: a later file of its batch gets the specialisation, alone the "
                        "template")
    elif namespace_scope(tag):
        names[name].append(tag.get("line", 0))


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
    headers = HeaderTexts(source)
    read = collections.defaultdict(list)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        jobs = {pool.submit(read_compile, compiled, words, options.build, members, batched, headers): (target, batched)
                for target, files in sorted(units.items()) for compiled, words, members, batched in files}
        for job in concurrent.futures.as_completed(jobs):
            target, batched = jobs[job]
            read[target].extend((path, tags, problems, batched) for path, tags, problems in job.result())
    # The headers, once all batches are read.
    shared, declared = header_names(source)
    declarations = HeaderDeclarations(headers.engine, source)
    for name, where in declarations.names.items():
        declared.setdefault(name, where)
    problems = declarations.overloads_apart()
    batched_owners = collections.defaultdict(list)
    for target, files in sorted(read.items()):
        owners = collections.defaultdict(list)
        for path, tags, own_problems, batched in sorted(files, key=lambda file: file[0]):
            names, tag_problems = check_file(path, tags, batched, shared, declared, declarations)
            problems.extend(own_problems + tag_problems)
            if batched:
                for name, lines in names.items():
                    owners[name].append((os.path.relpath(path, source), min(lines)))
        for name, places in sorted(owners.items()):
            batched_owners[name].extend(places)
            if len(places) > 1:
                where = ", ".join(f"{p}:{line}" for p, line in sorted(places))
                problems.append(f"{target}: {name} is defined by {len(places)} files of its own: {where}")
        print(f"{target}: {len(files)} files, {len(owners)} names of their own")
    library = outside_names(headers.texts)
    print(f"headers outside the source tree: {len(headers.texts)}, {len(library)} names at global scope")
    for name, places in sorted(batched_owners.items()):
        if name in library:
            for p, line in sorted(places):
                problems.append(f"{p}:{line}: {name} is the file's own, and {library[name]} declares {name} at "
                                "global scope: in a batch a later file's calls of the library's could find the file's")
    for problem in sorted(set(problems)):
        print(problem)
    if problems:
        print(f"{len(problems)} problems: a batch of these files could change what a name means", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
