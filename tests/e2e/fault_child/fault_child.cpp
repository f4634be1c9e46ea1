// A program that makes the fault its argument names, built as the tests are,
// so that the suite shows each fault of a child failing the test that ran
// it (SanitizedRuns.EveryFaultOfAChildFailsItsTest). With no fault named it
// ends with 0, with an unknown one with 2.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Read through volatiles, so that no fault is seen, or removed, when this is
// compiled.
volatile int g_largest = INT_MAX;
volatile int g_one = 1;

// Blocks whose every pointer is dropped; a few, so that one left behind in a
// register or on the stack does not keep them all.
void Leak() {
  for (int i = 0; i < 8; ++i) {
    char* volatile block = static_cast<char*>(std::malloc(size_t(64 + i)));
    block[0] = char(i);
    block = nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* fault = argc > 1 ? argv[1] : "";
  if (std::strcmp(fault, "signed overflow") == 0) {
    const int sum = g_largest + g_one;
    std::printf("%d\n", sum);
  } else if (std::strcmp(fault, "null store") == 0) {
    int* volatile target = nullptr;
    *target = g_one;
  } else if (std::strcmp(fault, "heap overflow") == 0) {
    char* volatile block = new char[4];
    block[3 + g_one] = 1;
    delete[] block;
  } else if (std::strcmp(fault, "leak") == 0) {
    Leak();
  } else if (std::strcmp(fault, "abort") == 0) {
    std::abort();
  } else if (*fault != '\0') {
    std::fprintf(stderr, "no fault called %s\n", fault);
    return 2;
  }
  return 0;
}
