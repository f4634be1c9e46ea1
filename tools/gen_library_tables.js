// Writes tests/objects/library_node_table.inc: library calls and the values
// Node.js gives for them, for the object runtime's library tests (which do
// not need Node.js). Run from the repository root:
//   node tools/gen_library_tables.js
'use strict';
const fs = require('fs');

// Owner: "String" / "Number" / "Array" / "Array!" (a prototype method on a
// this value; "!" also shows the array afterwards) or "Math" / "String." /
// "Array." (a function of that global object).
const cases = [
  ['String', 'abc', 'charAt', [1]], ['String', 'abc', 'charAt', [-1]], ['String', 'abc', 'charAt', [99]],
  ['String', 'abc', 'charAt', []], ['String', 'h\u20acllo', 'charAt', [1]], ['String', 'abc', 'charAt', [1.7]],
  ['String', 'abc', 'charCodeAt', [1]], ['String', '\u20ac', 'charCodeAt', [0]],
  ['String', '\u{1F600}', 'charCodeAt', [0]], ['String', '\u{1F600}', 'charCodeAt', [1]],
  ['String', 'hello world', 'indexOf', ['o']], ['String', 'hello world', 'indexOf', ['o', 5]],
  ['String', 'hello', 'indexOf', ['', 99]], ['String', 'hello', 'indexOf', ['z']],
  ['String', 'h\u20acllo', 'indexOf', ['l']], ['String', 'abc', 'indexOf', ['c', -5]],
  ['String', '\u{1F600}x', 'indexOf', ['x']],
  ['String', 'hello world', 'lastIndexOf', ['o']], ['String', 'hello world', 'lastIndexOf', ['o', 5]],
  ['String', 'hello', 'lastIndexOf', ['']], ['String', 'abcabc', 'lastIndexOf', ['abc', 2]],
  ['String', 'abc', 'lastIndexOf', ['c', -1]], ['String', 'abc', 'lastIndexOf', ['abcd']],
  ['String', 'hello', 'slice', [1, 3]], ['String', 'hello', 'slice', [-3]], ['String', 'hello', 'slice', [2, -1]],
  ['String', 'hello', 'slice', [3, 1]], ['String', 'h\u20acllo', 'slice', [1, 2]], ['String', 'hello', 'slice', []],
  ['String', 'hello', 'slice', [0, undefined]], ['String', '\u{1F600}ab', 'slice', [2]],
  ['String', 'hello', 'substring', [3, 1]], ['String', 'hello', 'substring', [-2, 2]],
  ['String', 'hello', 'substring', [1]], ['String', 'hello', 'substring', [NaN, 2]],
  ['String', 'hello', 'substring', [2, 99]],
  ['String', 'HeLLo W\u00d6RLD', 'toLowerCase', []], ['String', '\u00c5\u00c4\u00d6 \u0100\u0391', 'toLowerCase', []],
  ['String', 'h\u00e9llo \u01c6 \u03b1\u03b2', 'toUpperCase', []], ['String', 'abc-XYZ 123', 'toUpperCase', []],
  ['String', '\u0434\u0430', 'toUpperCase', []], ['String', '\u{10428}', 'toUpperCase', []],
  ['String', '  a b  ', 'trim', []], ['String', '\t\n x \r', 'trim', []], ['String', '\u00a0y\u2028', 'trim', []],
  ['String', '   ', 'trim', []],
  ['String', 'a,b,c', 'split', [',']], ['String', 'a,b,c', 'split', [',', 2]], ['String', 'abc', 'split', ['']],
  ['String', '', 'split', [',']], ['String', '', 'split', ['']], ['String', 'a,,b', 'split', [',']],
  ['String', 'abc', 'split', []], ['String', 'a--b--c', 'split', ['--']], ['String', 'abc', 'split', ['', 0]],
  ['String', 'h\u00e9', 'split', ['']],
  ['String', 'a,b,', 'split', [',']], ['String', 'abc', 'split', ['abc']], ['String', 'a b c', 'split', [' ', 5]],
  ['String', 'abc', 'replace', ['b', '[$&]']], ['String', 'abc', 'replace', ['b', '$$']],
  ['String', 'abc', 'replace', ['b', "$`$'"]], ['String', 'abc', 'replace', ['x', 'y']],
  ['String', 'aXbXc', 'replace', ['X', '-']], ['String', 'abc', 'replace', ['b', '$1']],
  ['String', 'abc', 'replace', ['', '_']],
  ['String', 'abcabc', 'indexOf', ['bc', 2]], ['String', 'abc', 'lastIndexOf', ['a', 0]],
  ['String', 'abc', 'substring', [Infinity]], ['String', 'abc', 'slice', [-Infinity, 2]],
  ['String', 'a', 'concat', ['b', 1, 'c']], ['String', 'a', 'concat', []],
  ['String.', null, 'fromCharCode', [72, 105]], ['String.', null, 'fromCharCode', [0x20ac]],
  ['String.', null, 'fromCharCode', [0xd83d, 0xde00]], ['String.', null, 'fromCharCode', [65.7, 65536 + 66]],
  ['String.', null, 'fromCharCode', []],
  ['Number', 255, 'toString', [16]], ['Number', 255, 'toString', [2]], ['Number', -1.5, 'toString', [2]],
  ['Number', 0.5, 'toString', [36]], ['Number', 35, 'toString', [36]], ['Number', 0.25, 'toString', [2]],
  ['Number', 1e21, 'toString', []], ['Number', 123.456, 'toString', []], ['Number', -255, 'toString', [16]],
  ['Number', 255, 'toString', [10]], ['Number', 4294967296, 'toString', [16]], ['Number', NaN, 'toString', [2]],
  ['Number', 1e21, 'toString', [16]], ['Number', 2 ** 53 + 2, 'toString', [36]], ['Number', 0.1, 'toString', [2]],
  ['Number', -255.5, 'toString', [16]], ['Number', 0, 'toString', [2]], ['Number', 7, 'toString', ['8']],
  ['Number', 1.005, 'toFixed', [2]], ['Number', 3.14159, 'toFixed', [3]], ['Number', 0, 'toFixed', [2]],
  ['Number', 1e21, 'toFixed', [2]], ['Number', -1e21, 'toFixed', [2]], ['Number', 12345.678, 'toFixed', []],
  ['Number', -0.5, 'toFixed', [3]], ['Number', 1.45, 'toFixed', [20]],
  ['Number', 123.456, 'toPrecision', [4]], ['Number', 0.000123, 'toPrecision', [2]],
  ['Number', 123.456, 'toPrecision', []], ['Number', 5.5, 'toPrecision', [2]],
  ['Number', 42, 'valueOf', []], ['Number', 42.5, 'toLocaleString', []],
  ['Math', null, 'abs', [-2]], ['Math', null, 'abs', []], ['Math', null, 'floor', [-1.5]], ['Math', null, 'ceil', [1.2]],
  ['Math', null, 'sqrt', [2]], ['Math', null, 'sqrt', []], ['Math', null, 'pow', [2, 10]],
  ['Math', null, 'pow', [-8, 1 / 3]], ['Math', null, 'pow', [NaN, 0]], ['Math', null, 'pow', [-0, -3]],
  ['Math', null, 'pow', [1, Infinity]], ['Math', null, 'pow', [-Infinity, 3]], ['Math', null, 'pow', [0.5, -Infinity]],
  ['Math', null, 'pow', [-2, 3]], ['Math', null, 'pow', [2, 0.5]], ['Math', null, 'pow', [2]],
  ['Math', null, 'atan2', [1, 1]], ['Math', null, 'atan2', [1]], ['Math', null, 'max', [1, 3, 2]],
  ['Math', null, 'max', []], ['Math', null, 'min', []], ['Math', null, 'min', [NaN, 1]], ['Math', null, 'min', [1, NaN]],
  ['Math', null, 'max', [NaN, 1]], ['Math', null, 'max', ['7', 2]], ['Math', null, 'round', [-2.5]],
  ['Math', null, 'round', [1.5]], ['Math', null, 'round', [3.2]], ['Math', null, 'exp', [1]],
  ['Math', null, 'log', [10]], ['Math', null, 'sin', [1]], ['Math', null, 'cos', [1]], ['Math', null, 'tan', [1]],
  ['Math', null, 'asin', [0.5]], ['Math', null, 'acos', [0.5]], ['Math', null, 'atan', [1]],
  ['Math', null, 'floor', ['3.7']], ['Math', null, 'abs', ['-3']], ['Math', null, 'max', [-0.5, -1]],
  ['Math', null, 'min', [Infinity, 2]], ['Math', null, 'pow', [10, -2]], ['Math', null, 'sqrt', [-1]], ['Math', null, 'ceil', [-0.5]],
  ['Array', [1, 2, 3], 'join', []], ['Array', [1, 2, 3], 'join', ['-']], ['Array', [1, null, 'x'], 'join', []],
  ['Array', [], 'join', []], ['Array', [1, 2], 'toString', []],
  ['Array', [1, 2, 3, 4, 5], 'slice', [1, 3]], ['Array', [1, 2, 3, 4, 5], 'slice', [-2]],
  ['Array', [1, 2, 3], 'slice', []], ['Array', [1, 2, 3], 'slice', [2, 1]], ['Array', [1, 2, 3], 'slice', [-9, 99]],
  ['Array!', [1, 2, 3, 4, 5], 'splice', [1, 2]], ['Array!', [1, 2, 3], 'splice', [1, 0, 'a', 'b']],
  ['Array!', [1, 2, 3], 'splice', [-1, 1, 'z']], ['Array!', [1, 2, 3, 4], 'splice', [1, 2, 'x']],
  ['Array!', [1, 2, 3], 'splice', [0, 99]],
  ['Array!', [3, 1, 2], 'sort', []], ['Array!', [10, 9, 1], 'sort', []], ['Array!', ['b', 'a', 'c'], 'sort', []],
  ['Array!', [2, 'a', 1, 'B'], 'sort', []], ['Array!', [undefined, 3, 1], 'sort', []],
  ['Array!', [0.5, -1, 1e21, 100, 25], 'sort', []],
  ['Array', [1, 2, 3, 2], 'indexOf', [2]], ['Array', [1, 2, 3, 2], 'indexOf', [2, 2]],
  ['Array', [1, 2, 3], 'indexOf', [2, 99]], ['Array', [1, 2, 3], 'indexOf', ['2']],
  ['Array', [1, 2, 3], 'indexOf', [3, -1]], ['Array', [], 'indexOf', [1]],
  ['Array', [1, 2, 3, 2], 'lastIndexOf', [2]], ['Array', [1, 2, 3, 2], 'lastIndexOf', [2, 2]],
  ['Array', [1, 2, 3], 'lastIndexOf', [3, 99]], ['Array', [1, 2, 3], 'lastIndexOf', [4]],
  ['Array', [1, 2], 'concat', [[4, 5]]], ['Array', [], 'concat', [[1], [2, 3]]],
  ['Array!', [1, 2, 3], 'reverse', []], ['Array!', [1, 2, 3, 4], 'reverse', []],
  ['Array!', [1, 2], 'push', [3]], ['Array!', [1, 2], 'push', [3, 4]], ['Array!', [], 'push', []],
  ['Array!', [1, 2, 3], 'pop', []], ['Array!', [], 'pop', []],
  ['Array!', [1, 2, 3], 'shift', []], ['Array!', [], 'shift', []],
  ['Array!', [1, 2], 'unshift', [7, 8]], ['Array!', [1, 2], 'unshift', []],
  ['Array.', null, 'isArray', [[1]]], ['Array.', null, 'isArray', ['x']], ['Array.', null, 'isArray', []],
  // Zero of either sign has the text "0".
  ['Number', -0, 'toString', []], ['Number', -0, 'toString', [10]], ['Number', -0, 'toString', [2]],
  ['Number', -0, 'toPrecision', []], ['Array', [-0, 1], 'join', [';']], ['Array', [-0], 'toString', []],
  ['Array!', [1, -0, -1], 'sort', []],
];

function token(v) {
  if (v === undefined) return 'u';
  if (v === null) return 'N';
  if (typeof v === 'number') return 'n' + (Object.is(v, -0) ? '-0' : String(v));
  if (typeof v === 'string') return 's' + v;
  if (typeof v === 'boolean') return 'b' + String(v);
  if (Array.isArray(v)) return 'A' + v.map(token).join('\x01');
  throw new Error('no token for ' + v);
}

function show(v) {
  if (v === undefined) return 'u';
  if (typeof v === 'number') return 'n' + String(v);
  if (typeof v === 'string') return 's' + JSON.stringify(v);
  if (typeof v === 'boolean') return 'b' + String(v);
  if (Array.isArray(v)) return 'a' + JSON.stringify(v);
  throw new Error('cannot show ' + v);
}

function literal(text) {
  let out = '"';
  for (const byte of Buffer.from(text, 'utf8')) {
    if (byte === 0x22 || byte === 0x5c) out += '\\' + String.fromCharCode(byte);
    else if (byte >= 0x20 && byte < 0x7f && byte !== 0x3f) out += String.fromCharCode(byte);
    else out += '\\' + byte.toString(8).padStart(3, '0');
  }
  return out + '"';
}

const rows = [];
for (const [owner, self, method, args] of cases) {
  let value;
  if (owner === 'Math') value = Math[method](...args);
  else if (owner === 'String.') value = String[method](...args);
  else if (owner === 'Array.') value = Array[method](...args);
  else {
    const target = Array.isArray(self) ? self.slice() : self;
    value = Object(target)[method](...args);
    if (owner === 'Array!') value = show(value) + '|' + show(target);
  }
  const expected = owner === 'Array!' ? value : show(value);
  const argTokens = args.map(token).map(literal).join(', ');
  rows.push(`    {${literal(owner)}, ${literal(token(self))}, ${literal(method)}, {${argTokens}}, ${literal(expected)}},`);
}
const header = '// Generated by tools/gen_library_tables.js with Node.js ' + process.version + '; do not edit.\n' +
  '// {owner, this, method, {arguments}, expected}\n';
fs.writeFileSync('tests/objects/library_node_table.inc', header + rows.join('\n') + '\n');
