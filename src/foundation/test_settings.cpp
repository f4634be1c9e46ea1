/*
 * Reads the test settings from the environment, and compiles to nothing where VANTOR_TEST_SETTINGS
 * is 0. Each look-up through TestSetting_Text asks the environment anew, but the limits are parsed
 * once into a list that later look-ups share.
 */
#include "foundation/test_settings.h"

#if VANTOR_TEST_SETTINGS

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Expanded from the same list as ETestSetting, so a setting's enum value is its index here.
const char* const kVariables[] = {
#define VANTOR_TEST_SETTING_VARIABLE(name, variable) variable,
    VANTOR_TEST_SETTING_LIST(VANTOR_TEST_SETTING_VARIABLE)
#undef VANTOR_TEST_SETTING_VARIABLE
};

const char* const kNames[] = {"physics_pairs", "physics_contacts", "particle_contacts", "particle_fixture_pairs",
                              "recursion"};

// The setting's items, parsed at the first look-up; what it cannot use is
// said then.
const std::vector<std::pair<std::string, int64_t>>& Items() {
  static const std::vector<std::pair<std::string, int64_t>> items = [] {
    std::vector<std::pair<std::string, int64_t>> parsed;
    const char* text = TestSetting_Text(ETestSetting::kLimits);
    if (!text) return parsed;
    const std::string all = text;
    // The last item sets start to size + 1, which ends the loop.
    for (size_t start = 0; start <= all.size();) {
      size_t end = all.find(',', start);
      if (end == std::string::npos) end = all.size();
      const std::string item = all.substr(start, end - start);
      start = end + 1;
      if (item.empty()) continue;
      const size_t equals = item.find('=');
      const std::string name = item.substr(0, equals);
      bool known = false;
      for (const char* k : kNames) known = known || name == k;
      const char* count = equals == std::string::npos ? "" : item.c_str() + equals + 1;
      char* rest = nullptr;
      // Demanding a digit first refuses the blanks and signs strtoll accepts. Otherwise rest stays
      // null, and value 0 settles the test below before rest is read.
      const long long value = *count >= '0' && *count <= '9' ? std::strtoll(count, &rest, 10) : 0;
      if (!known || value <= 0 || *rest != 0) {
        std::fprintf(stderr, "VANTOR_TEST_LIMITS: \"%s\" is not a limit and a count above 0; ignored\n",
                     item.c_str());
        continue;
      }
      parsed.emplace_back(name, int64_t(value));
    }
    return parsed;
  }();
  return items;
}

}  // namespace

const char* TestSetting_Text(ETestSetting setting) {
  const char* text = std::getenv(kVariables[static_cast<int>(setting)]);
  return text != nullptr && *text != '\0' ? text : nullptr;
}

bool TestSetting_On(ETestSetting setting) {
  const char* text = TestSetting_Text(setting);
  // Only the exact text "0" is off; "00" or "no" is on.
  return text != nullptr && std::strcmp(text, "0") != 0;
}

int64_t TestLimits_Get(const char* name, int64_t real) {
  int64_t limit = real;
  // The smallest count wins for a repeated name: "recursion=50,recursion=20" gives 20.
  for (const auto& [key, value] : Items())
    if (key == name && value < limit) limit = value;
  return limit;
}

#endif  // VANTOR_TEST_SETTINGS
