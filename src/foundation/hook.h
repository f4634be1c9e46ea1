// Installing a table of hooks: a null entry keeps the table's default.
#pragma once

template <typename F>
constexpr F Hook_Or(F given, F fallback) {
  return given ? given : fallback;
}
