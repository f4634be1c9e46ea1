// Writes library_node_tables.h: the values Node.js gives for the JSON,
// RegExp and Date cases that the runtime's library follows the standard
// in. Run once with `TZ=UTC node library_tables.js > library_node_tables.h`;
// the tests read the committed header and never need node.
'use strict';

const q = (s) => JSON.stringify(s);            // the C++ side quotes the same way
const cstr = (s) => JSON.stringify(s);         // C++ string literal (ASCII only)

// ---------------------------------------------------------------- JSON.parse
// A canonical dump: numbers by String(x), strings quoted, arrays [..],
// objects {k:v} with sorted keys. The runtime departs from the standard for
// true/false (the reals 1 and 0) and null (undefined): the dump writes the
// runtime's values for them.
function dump(v) {
  if (v === null) return 'undefined';
  if (v === true) return '1';
  if (v === false) return '0';
  if (typeof v === 'number') return String(v);
  if (typeof v === 'string') return q(v);
  if (Array.isArray(v)) return '[' + v.map(dump).join(',') + ']';
  return '{' + Object.keys(v).sort().map((k) => q(k) + ':' + dump(v[k])).join(',') + '}';
}
const parseTexts = [
  '0', '-0.5', '42', '1e300', '-1.5e-7', '123456789012345678', '5000000000', '1.7976931348623157e308',
  '5e-324', '0.1', '"plain"', '"esc \\" \\\\ \\/ \\b \\f \\n \\r \\t"', '"\\u0041\\u00e9\\u4e2d"',
  '"\\ud83d\\ude00"', 'true', 'false', 'null', '[]', '{}', '[1, 2, 3]', '  [ 1 , "two" , [ 3 ] ]  ',
  '{"a": 1, "b": {"c": [true, false, null], "d": "x"}}', '{"k": {"k": {"k": {"k": 1}}}}',
  '[{"id": 1, "tags": ["a", "b"]}, {"id": 2, "tags": []}]', '{"a": 1, "a": 2}', '"\\u0000x".length',
];
const parseCases = parseTexts.filter((t) => { try { JSON.parse(t); return true; } catch (e) { return false; } })
  .map((t) => [t, dump(JSON.parse(t))]);

// ---------------------------------------------------------------- RegExp
// exec: up to four calls on one object; each gives
// "index:[elements]@lastIndex" or "null@lastIndex".
function execDump(re, s) {
  const out = [];
  for (let i = 0; i < (re.global ? 4 : 1); ++i) {
    const m = re.exec(s);
    out.push((m ? m.index + ':' + JSON.stringify(Array.from(m)) : 'null') + '@' + re.lastIndex);
  }
  return out.join(' ');
}
const execCases = [
  ['a(b)c', '', 'xxabcxx'], ['(\\d+)-(\\d+)', 'g', 'tel 12-34, 5-678 and 9-0'], ['abc', 'i', 'xABCx'],
  ['^b.', 'm', 'a\nbc\nbd'], ['^b.', '', 'a\nbc'], ['(\\w+)@(\\w+)\\.com', '', 'mail bob@site.com now'],
  ['a*?b', 'g', 'aab ab b'], ['(x)(y)?', '', 'xy'], ['\\bfoo\\b', 'gi', 'Foo food foo'],
  ['[^]', '', '\n'], ['(a)\\1', '', 'aa'], ['x(?=y)', 'g', 'xyxzxy'], ['(?:ab)+', '', 'ababab'],
  ['\\s+', 'g', 'a  b\t\tc'], ['colou?r', 'gi', 'Color colour COLOUR'], ['.', 'g', 'abc'],
  ['a{2,3}', 'g', 'aaaaaaa'], ['$', 'g', 'ab'], ['', 'g', 'ab'],
].map(([p, f, s]) => [p, f, s, execDump(new RegExp(p, f), s)]);

const matchCases = [
  ['\\d+', 'g', 'a1b22c333'], ['\\d+', '', 'a1b22c333'], ['x*', 'g', 'axxb'], ['z', 'g', 'abc'],
  ['[aeiou]', 'gi', 'Education'], ['^\\w', 'gm', 'one\ntwo\nthree'], ['', 'g', 'abc'], ['^', 'gm', 'l1\nl2'], ['\\b', 'g', 'ab cd'],
].map(([p, f, s]) => [p, f, s, JSON.stringify(s.match(new RegExp(p, f)))]);

const searchCases = [
  ['\\d', 'abc4d', ''], ['z', 'abc', ''], ['B', 'abc', 'i'], ['^c', 'ab\ncd', 'm'], ['', 'abc', ''],
].map(([p, s, f]) => [p, f, s, String(s.search(new RegExp(p, f)))]);

const testCases = [
  ['^\\d{3}$', '', '123'], ['^\\d{3}$', '', '1234'], ['hello', 'i', 'HeLLo world'], ['a.c', '', 'a\nc'],
  ['^c', 'm', 'ab\ncd'], ['^c', '', 'ab\ncd'],
].map(([p, f, s]) => [p, f, s, String(new RegExp(p, f).test(s))]);

const replaceCases = [
  ['b', '', 'abcabc', '[$&]'], ['b', 'g', 'abcabc', '[$&]'], ['(\\w+)\\s(\\w+)', '', 'John Smith', '$2, $1'],
  ['x', 'g', 'axbxc', '$$'], ['b', '', 'abc', "<$`|$'>"], ['b', '', 'abc', '$'], ['b', '', 'abc', '$z'],
  ['q', 'g', 'abc', '-'], ['', 'g', 'abc', '-'], ['a*', 'g', 'baaac', '-'], ['(a)(b)?', 'g', 'ab a', '[$0]'],
  ['\\d+', 'g', 'a1b22c333', '#'], ['o', 'gi', 'FOO foo', '0'], ['^', 'gm', 'l1\nl2', '> '], ['\\b', 'g', 'ab cd', '|'], ['(?=c)', 'g', 'abcbc', '^'],
].map(([p, f, s, t]) => [p, f, s, t, s.replace(new RegExp(p, f), t)]);

const splitCases = [
  ['\\d', 'a1b2c', 4294967295], ['(\\d)', 'a1b2c', 4294967295], [',\\s*', 'a, b,c,   d', 4294967295],
  ['', 'abc', 4294967295], ['x*', 'axxbc', 4294967295], ['\\d', 'a1b2c', 2], ['(\\d)', 'a1b2c', 2],
  ['z', 'abc', 4294967295], ['a', 'a', 4294967295], ['\\s+', ' a b ', 4294967295], ['(-)', '1-2-3', 4],
].map(([p, s, l]) => [p, s, l, JSON.stringify(s.split(new RegExp(p), l))]);

// ---------------------------------------------------------------- Date
const utcCases = [
  [2020, 1, 29], [2020, 2, 1], [2019, 10, 1], [2019, 9, 2], [99, 0], [100, 0], [0], [2020, 12, 1], [2021, 0, 1],
  [2020, -1, 1], [2019, 11, 1], [1970, 0, 1, 0, 0, 0, 0], [2000, 1, 29, 23, 59, 59, 999], [1969, 11, 31, 23, 59, 59, 999],
  [2024, 0, 31, 25, 61, 61, 1001], [1600, 1, 29], [-1, 0, 1], [275760, 8, 13], [275760, 8, 14], [2020.7, 3.9, 4.2],
  [1e10, 0], [2020, NaN], [2020, 0, 1, 0, 0, 0, -1],
].map((a) => [a, String(Date.UTC(...a))]);

const parseDateCases = [
  '2020-05-17T10:20:30.123+02:00', '2020-05-17T10:20:30.123-05:30', '2020-05-17T10:20:30.123Z',
  '2020-05-17T10:20:30.123', '2020-05-17T10:20:30', '2020-05-17T10:20', '2020-05-17', '2020-05', '2020',
  '1969-12-31T23:59:59.999Z', '0000-01-01', '9999-12-31T23:59:59.999Z', '2000-02-29',
].map((t) => [t, String(Date.parse(t))]);

const isoCases = [
  0, -1, 1, 951782400000, 1589710830123, -62167219200000, -62167219200001, 253402300799999, 253402300800000,
  8.64e15, -8.64e15, 1e12, -1e12, 86399999, -86400000,
].map((t) => [t, new Date(t).toISOString()]);

// ---------------------------------------------------------------- output
const lines = [];
lines.push('// Generated by library_tables.js with Node.js ' + process.version + ' (TZ=UTC); do not edit.');
lines.push('#pragma once', '', '#include <cstdint>', '');
lines.push('struct SNodeParseCase { const char* text; const char* dump; };');
lines.push('inline const SNodeParseCase kNodeParseCases[] = {');
for (const [t, d] of parseCases) lines.push('  {' + cstr(t) + ', ' + cstr(d) + '},');
lines.push('};', '');
lines.push('struct SNodeRegExpCase { const char* pattern; const char* flags; const char* subject; const char* expected; };');
for (const [name, cases] of [['kNodeExecCases', execCases], ['kNodeMatchCases', matchCases],
  ['kNodeSearchCases', searchCases], ['kNodeTestCases', testCases]]) {
  lines.push('inline const SNodeRegExpCase ' + name + '[] = {');
  for (const [p, f, s, e] of cases) lines.push('  {' + [p, f, s, e].map(cstr).join(', ') + '},');
  lines.push('};', '');
}
lines.push('struct SNodeReplaceCase { const char* pattern; const char* flags; const char* subject; const char* with; const char* expected; };');
lines.push('inline const SNodeReplaceCase kNodeReplaceCases[] = {');
for (const c of replaceCases) lines.push('  {' + c.map(cstr).join(', ') + '},');
lines.push('};', '');
lines.push('struct SNodeSplitCase { const char* pattern; const char* subject; uint32_t limit; const char* expected; };');
lines.push('inline const SNodeSplitCase kNodeSplitCases[] = {');
for (const [p, s, l, e] of splitCases) lines.push('  {' + cstr(p) + ', ' + cstr(s) + ', ' + l + 'u, ' + cstr(e) + '},');
lines.push('};', '');
lines.push('struct SNodeUTCCase { int count; double args[7]; const char* expected; };');
lines.push('inline const SNodeUTCCase kNodeUTCCases[] = {');
for (const [a, e] of utcCases) {
  const args = a.map((x) => (Number.isNaN(x) ? '__builtin_nan("")' : String(x)));
  lines.push('  {' + a.length + ', {' + args.join(', ') + '}, ' + cstr(e) + '},');
}
lines.push('};', '');
lines.push('struct SNodeDateParseCase { const char* text; const char* expected; };');
lines.push('inline const SNodeDateParseCase kNodeDateParseCases[] = {');
for (const [t, e] of parseDateCases) lines.push('  {' + cstr(t) + ', ' + cstr(e) + '},');
lines.push('};', '');
lines.push('struct SNodeISOCase { double time; const char* expected; };');
lines.push('inline const SNodeISOCase kNodeISOCases[] = {');
for (const [t, e] of isoCases) lines.push('  {' + String(t) + ', ' + cstr(e) + '},');
lines.push('};');
console.log(lines.join('\n'));
