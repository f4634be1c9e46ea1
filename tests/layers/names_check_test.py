#!/usr/bin/env python3
"""The names check (check_file_local_names.py) against the kinds of name it holds.

Each row is a small tree of its own: the rows' files before the base's in one
batch (as CMake's unity build lists them), headers in src/. A batch that
compiles, first (g++, the batch's one translation unit): what the row shows
is code the build takes. Then the check runs over it as over the engine, and
names each line the row lists, or passes where the row lists none; the base
alone passes: definitions as their headers declare them (other parameter
names, a by-value parameter's own const, a template's body with its
instantiation), a file's own operator and its own template's specialisation.

Usage: names_check_test.py [--compiler CXX] [--keep]   (--keep leaves each row's tree in /tmp)
Exits 1 and shows each row that failed, 0 otherwise.
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_file_local_names.py")

BASE = {
    "src/maths.h": """#pragma once
double Math_DegToRad(double x);
double Math_Frac(double x);
double Math_Round(double x);
double Math_Sign(double x);
double Math_Lerp(double a, double b, double amount = 0.5);
template <typename T> T Math_Clamp(T value, T low, T high);
int Math_Count(const char* text, int (*weigh)(char c));
struct Instance {
  int id;
  int Halve() const;
};
bool operator==(const Instance& a, const Instance& b);
template <typename T> struct Table {
  explicit Table(T v) : value(v) {}
  void Add(T v);
  T value;
  static int count;
};
template <typename T> constexpr bool kIsSmall = sizeof(T) < 4;
namespace gfx {
float Scale(float v);
template <typename T> T Mix(T a, T b);
}  // namespace gfx
extern int g_Frames;
""",
    "src/maths.cpp": """#include "maths.h"
namespace {
struct Key {
  int a;
};
bool operator<(const Key& x, const Key& y) { return x.a < y.a; }
template <typename T> T Twice(T v) { return v + v; }
template <> int Twice<int>(int v) { return 2 * v; }
}  // namespace
double Math_DegToRad(const double degrees) { return degrees * 0.0174533 + Twice(0) + (Key{1} < Key{2}); }
double Math_Frac(double x) { return x - double(long(x)); }
double Math_Round(double x) { return double(long(x + 0.5)); }
double Math_Lerp(double a, double b, double amount) { return a + (b - a) * amount; }
template <typename T> T Math_Clamp(T value, T low, T high) { return value < low ? low : high < value ? high : value; }
template int Math_Clamp<int>(int, int, int);
int Math_Count(const char* text, int (*weigh)(char)) {
  int n = 0;
  while (*text) n += weigh(*text++);
  return n;
}
int Instance::Halve() const { return id / 2; }
bool operator==(const Instance& a, const Instance& b) { return a.id == b.id; }
namespace gfx {
float Scale(float value) { return value * 2; }
template <typename T> T Mix(T a, T b) { return (a + b) / 2; }
template float Mix<float>(float, float);
}  // namespace gfx
template <typename T> void Table<T>::Add(T v) { value += v; }
template <typename T> int Table<T>::count = 0;
template struct Table<int>;
int g_Frames = kIsSmall<char>;
""",
    # The file after them in the batch, whose calls the rows' names could take.
    "src/later.cpp": """#include "maths.h"
static double LaterSum() {
  return Math_DegToRad(1) + Math_Frac(3) + Math_Lerp(1, 2) + gfx::Scale(2) + Math_Clamp(1, 0, 2) +
         (Instance{1} == Instance{2});
}
double (*g_LaterSum)() = LaterSum;
""",
}

HASH_OF = "{ size_t operator()(const Instance* p) const noexcept { return size_t(p->id); } }"

# (row, its files, the lines the check names: "file:line", none where it
# passes). A file named ...2.cpp is a batch of its own, after the first.
ROWS = [
    ("the base alone", {}, []),
    ("an inline overload of a header's function",
     {"src/case.cpp": '#include "maths.h"\ninline int Math_DegToRad(int x) { return x; }\n'}, ["src/case.cpp:2"]),
    ("a constexpr overload of a header's function",
     {"src/case.cpp": '#include "maths.h"\nconstexpr int Math_Frac(int x) { return x; }\n'}, ["src/case.cpp:2"]),
    ("a function template overloading a header's function",
     {"src/case.cpp": '#include "maths.h"\ntemplate <typename T> int Math_Frac(T x) { return int(x); }\n'},
     ["src/case.cpp:2"]),
    ("an explicit specialisation of a header's function template",
     {"src/case.cpp": '#include "maths.h"\n'
                      'template <> long Math_Clamp<long>(long value, long, long) { return value; }\n'},
     ["src/case.cpp:2"]),
    ("a specialisation named with the template's namespace",
     {"src/case.cpp": '#include "maths.h"\ntemplate <> double gfx::Mix<double>(double a, double) { return a; }\n'},
     ["src/case.cpp:2"]),
    ("a specialisation of a member of a header's class template",
     {"src/case.cpp": '#include "maths.h"\ntemplate <> void Table<long>::Add(long v) { value -= v; }\n'},
     ["src/case.cpp:2"]),
    ("a specialisation of a header's variable template",
     {"src/case.cpp": '#include "maths.h"\ntemplate <>\nconstexpr bool kIsSmall<double> = true;\n'},
     ["src/case.cpp:2"]),
    ("a specialisation of a static member of a header's class template",
     {"src/case.cpp": '#include "maths.h"\ntemplate <> int Table<char>::count = 3;\n'}, ["src/case.cpp:2"]),
    ("a deduction guide for a header's class template",
     {"src/case.cpp": '#include "maths.h"\nTable(int) -> Table<long>;\n'}, ["src/case.cpp:2"]),
    ("std::hash of a pointer to an engine type",
     {"src/case.cpp": f'#include <functional>\n#include "maths.h"\n'
                      f'template <> struct std::hash<Instance*> {HASH_OF};\n'},
     ["src/case.cpp:3"]),
    ("std::hash of an engine type within namespace std",
     {"src/case.cpp": f'#include <functional>\n#include "maths.h"\n'
                      f'namespace std {{\ntemplate <> struct hash<const Instance*> {HASH_OF};\n}}\n'},
     ["src/case.cpp:4"]),
    ("std::hash of the file's own type",
     {"src/case.cpp": '#include <functional>\nnamespace {\nstruct CaseKey {\n  int a;\n};\n}  // namespace\n'
                      'template <> struct std::hash<CaseKey> '
                      '{ size_t operator()(const CaseKey& k) const noexcept { return size_t(k.a); } };\n'}, []),
    ("a file-local operator> of library types",
     {"src/case.cpp": '#include <utility>\nnamespace {\n'
                      'bool operator>(const std::pair<int, int>& a, const std::pair<int, int>& b) { return a < b; }\n'
                      '}  // namespace\n'}, ["src/case.cpp:3"]),
    ("a static operator of an engine type",
     {"src/case.cpp": '#include "maths.h"\nstatic bool operator>(const Instance& a, const Instance& b) '
                      '{ return a.id > b.id; }\n'}, ["src/case.cpp:2"]),
    ("inline overloads of a header's function defined differently in two files",
     {"src/case.cpp": '#include "maths.h"\ninline int Math_Frac(int x) { return x; }\n',
      "src/case2.cpp": '#include "maths.h"\ninline int Math_Frac(int x) { return -x; }\n'},
     ["src/case.cpp:2", "src/case2.cpp:2"]),
    ("inline functions of a name only a class uses, defined differently in two files",
     {"src/case.cpp": 'inline int Halve(int x) { return x / 2; }\n',
      "src/case2.cpp": 'inline int Halve(int x) { return x >> 1; }\n'}, ["src/case.cpp:1", "src/case2.cpp:1"]),
    ("an inline overload within a namespace the headers open",
     {"src/case.cpp": '#include "maths.h"\nnamespace gfx {\ninline int Scale(int v) { return v; }\n}\n'},
     ["src/case.cpp:3"]),
    ("an overload a second header declares, which only its file includes",
     {"src/maths_int.h": '#pragma once\nint Math_Frac(int x);\n',
      "src/case.cpp": '#include "maths_int.h"\nint Math_Frac(int x) { return x; }\n'}, ["src/maths_int.h:2"]),
    ("a default argument a second header gives",
     {"src/maths_default.h": '#pragma once\ndouble Math_Round(double x = 0.5);\n',
      "src/case.cpp": '#include "maths_default.h"\nstatic double Half() { return Math_Round(); }\n'
                      'double (*g_Half)() = Half;\n'}, ["src/maths_default.h:2"]),
    ("a default argument the definition gives",
     {"src/case.cpp": '#include "maths.h"\ndouble Math_Sign(double x = 1) { return x < 0 ? -1 : 1; }\n'},
     ["src/case.cpp:2"]),
    ("a default argument a declaration in the source gives",
     {"src/case.cpp": '#include "maths.h"\ndouble Math_Frac(double x = 1);\n'}, ["src/case.cpp:2"]),
    ("an overload of a header's function",
     {"src/case.cpp": '#include "maths.h"\nint Math_Frac(int x);\nint Math_Frac(int x) { return x; }\n'},
     ["src/case.cpp:2", "src/case.cpp:3"]),
    ("a file-local overload of a header's function",
     {"src/case.cpp": '#include "maths.h"\nstatic int Math_Frac(int x) { return x; }\n'}, ["src/case.cpp:2"]),
    ("a variable of a header's function's name in another namespace",
     {"src/case.cpp": '#include "maths.h"\nnamespace gfx {\nint (*Math_Frac)(int) = nullptr;\n}\n'},
     ["src/case.cpp:3"]),
    ("a using-declaration of a header's function in a namespace",
     {"src/case.cpp": '#include "maths.h"\nnamespace gfx {\nusing ::Math_Frac;\n}\n'}, ["src/case.cpp:3"]),
]


def write(folder, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
        with open(os.path.join(folder, path), "w") as f:
            f.write(text)


def run_row(row, files, expected, compiler, keep):
    """The row's failures (empty when it holds)."""
    folder = tempfile.mkdtemp(prefix="names-check-") if keep else None
    with tempfile.TemporaryDirectory(prefix="names-check-") as scratch:
        folder = folder or scratch
        tree = {**BASE, **files}
        write(folder, tree)
        ours = sorted(p for p in files if p.endswith(".cpp"))
        batches = [[p for p in ours if not p.endswith("2.cpp")] + ["src/maths.cpp", "src/later.cpp"],
                   [p for p in ours if p.endswith("2.cpp")]]
        build = os.path.join(folder, "build")
        command = [compiler, "-std=c++20", "-I" + os.path.join(folder, "src")]
        commands = []
        for number, batch in enumerate(b for b in batches if b):
            unity = os.path.join(build, "CMakeFiles", "vantor_engine.dir", "Unity", f"unity_{number}_cxx.cxx")
            write(folder, {os.path.relpath(unity, folder): "".join(f'#include "{os.path.join(folder, p)}"\n'
                                                                    for p in batch)})
            output = f"CMakeFiles/vantor_engine.dir/Unity/unity_{number}_cxx.cxx.o"
            commands.append({"directory": build, "file": unity,
                             "command": " ".join(command + ["-o", output, "-c", unity])})
            compiled = subprocess.run(command + ["-fsyntax-only", unity], cwd=build, capture_output=True, text=True)
            if compiled.returncode != 0:
                return [f"the batch does not compile:\n{compiled.stderr}"]
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump(commands, f)
        checked = subprocess.run([sys.executable, CHECK, "--build", build, "--source", folder, "--jobs", "1"],
                                 capture_output=True, text=True)
        output = checked.stdout + checked.stderr
        # The problems: the lines but the counts of files and names.
        lines = [line.replace(folder + "/", "") for line in checked.stdout.splitlines()
                 if not re.match(r"^(\S+: \d+ files, |headers outside the source tree: )", line)]
        named = [[where for where in expected if re.search(rf"(^|\s){re.escape(where)}(?!\d)", line)]
                 for line in lines]
        failures = []
        if checked.returncode not in (0, 1) or "Traceback" in output:
            failures.append("the check failed to run")
        elif expected and checked.returncode != 1:
            failures.append("the check passed")
        elif not expected and checked.returncode != 0:
            failures.append("the check failed")
        for where in expected:
            if not any(where in places for places in named):
                failures.append(f"no problem names {where}")
        failures += [f"a problem at no line the row names: {line}" for line, places in zip(lines, named) if not places]
        if failures:
            failures.append(f"the check's output:\n{output}")
        return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--compiler", default="g++", help="the C++ compiler the batches are compiled with")
    parser.add_argument("--keep", action="store_true", help="leave each row's tree in /tmp")
    options = parser.parse_args()
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        jobs = [(row, pool.submit(run_row, row, files, expected, options.compiler, options.keep))
                for row, files, expected in ROWS]
        for row, job in jobs:
            failures = job.result()
            print(f"{'FAILED' if failures else 'ok'}: {row}")
            for failure in failures:
                print("  " + failure.replace("\n", "\n  "))
            failed += bool(failures)
    print(f"{len(ROWS) - failed} of {len(ROWS)} rows hold")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
