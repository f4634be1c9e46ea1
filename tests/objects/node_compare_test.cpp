// Number text and ToNumber against Node.js where the runtime follows the
// standard; skipped when node is not installed.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

// Tries the paths in order and takes the first that can be opened for reading; whether it can be
// executed is not checked. With no match the empty result makes both tests skip instead of fail.
std::string NodeBinary() {
  for (const char* candidate : {"/usr/bin/node", "/usr/bin/nodejs", "/usr/local/bin/node"}) {
    if (FILE* f = std::fopen(candidate, "r")) {
      std::fclose(f);
      return candidate;
    }
  }
  return "";
}

// Runs a script through node and answers its standard output lines.
std::vector<std::string> RunNode(const std::string& node, const std::string& script) {
  // mkstemp overwrites the X characters in place, so this must be a writable array. Afterwards it
  // holds the real file name for popen and remove.
  char path[] = "/tmp/vantor-node-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  // The stream takes over fd, so the fclose below closes both. It has to come before popen,
  // because the script may still sit in the stream's buffer until then.
  FILE* out = fdopen(fd, "w");
  std::fputs(script.c_str(), out);
  std::fclose(out);
  std::vector<std::string> lines;
  if (FILE* pipe = popen((node + " " + path).c_str(), "r")) {
    // An output line must fit in 511 characters; a longer one would be split into several entries
    // and upset the callers' count checks.
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string s(line);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      lines.push_back(s);
    }
    pclose(pipe);
  }
  std::remove(path);
  return lines;
}

using NodeCompare = RuntimeTest;

TEST_F(NodeCompare, NumberTextMatchesNodeWithinTheStandardLayout) {
  std::string node = NodeBinary();
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  std::mt19937_64 random(12345);
  std::vector<double> values = {0.1, 0.2 + 0.1, 1.0 / 3, 123456789, 1e-6, 1.5e-7, 1e20, 9007199254740993.0,
                                5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -42.125, 1e-5, 3e-6};
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 20);
  // Mantissas from 1 up to 10 with exponents -30 to 20 keep these values below about 1e21, where
  // the standard switches to exponent form.
  for (int i = 0; i < 300; ++i) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
  std::uniform_int_distribution<uint64_t> bits;
  for (int i = 0; i < 300; ++i) {
    uint64_t b = bits(random);
    double d;
    std::memcpy(&d, &b, sizeof d);
    // Random bits can form a NaN or an infinity; those are dropped, so the number of values is
    // known only after this loop.
    if (std::isfinite(d)) values.push_back(d);
  }
  std::ostringstream script;
  script.precision(17);
  // Each double travels as its 64-bit pattern in a BigInt literal and is reinterpreted through the
  // shared buffer, so no decimal conversion can alter it on the way to node.
  script << "const v = new Float64Array(new BigUint64Array([";
  for (double d : values) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    script << b << "n,";
  }
  script << "]).buffer);\nfor (const x of v) console.log(String(x));\n";
  std::vector<std::string> expected = RunNode(node, script.str());
  // Stops the test before expected is indexed; a failed run of node gives too few lines and ends
  // here.
  ASSERT_EQ(expected.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    std::string ours = Text(Num(values[i]));
    // The runtime writes out up to n + 20 digits before the exponent form
    // where the standard stops at 21: those values are checked by their
    // own layout in the conversion tests.
    if (ours.find('e') == std::string::npos && expected[i].find("e+") != std::string::npos) continue;
    EXPECT_EQ(ours, expected[i]) << values[i];
  }
}

TEST_F(NodeCompare, StringsToNumbersMatchNodeForStandardTexts) {
  std::string node = NodeBinary();
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  // Texts whose reading the runtime shares with the standard.
  const char* texts[] = {"12", "  12  ", "", "   ", "1x", "0x1A", "0x", "Infinity", "-Infinity", "+Infinity",
                         "infinity", ".5", "5.", "1e3", "-2.5e-3", "\t7\n", "1e", "+", "-", ".", "0.0001",
                         "00012", "1_000", "12e+2", "0X1f", "\u00a0" "8", "9\u3000"};
  std::ostringstream script;
  script << "const t = [";
  for (const char* t : texts) {
    script << '"';
    // A raw newline would end the script's string literal, so it is escaped. Other bytes pass
    // unchanged, which means a new text holding a quote or backslash needs its own case here.
    for (const char* c = t; *c; ++c) {
      if (*c == '\t') script << "\\t";
      else if (*c == '\n') script << "\\n";
      else script << *c;
    }
    script << "\",";
  }
  script << "];\nfor (const s of t) console.log(String(Number(s)));\n";
  std::vector<std::string> expected = RunNode(node, script.str());
  ASSERT_EQ(expected.size(), std::size(texts));
  for (size_t i = 0; i < std::size(texts); ++i) {
    SValue s = Str(texts[i]);
    // Both sides are compared as text because a NaN never equals itself as a number.
    EXPECT_EQ(Text(Num(Number(s))), expected[i]) << "'" << texts[i] << "'";
    SValue_Free(s);
  }
}

}  }  // namespace
