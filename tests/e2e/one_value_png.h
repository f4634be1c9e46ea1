// PNG files of one pixel value throughout, as large as a test needs: python3
// writes them a row at a time, so sides of thousands cost no memory to
// write and a few hundred kilobytes of file at most.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_vantor.h"
#include "test_python.h"

// A width x height PNG whose every pixel is pixel (one byte: grey; four:
// RGBA), compressed at zlib's level (1 the fastest, 9 the smallest).
// Whether python3 wrote it.
inline bool WriteOneValuePng(const std::string& path, int32_t width, int32_t height,
                             const std::vector<uint8_t>& pixel, int level) {
  std::string bytes;
  for (const uint8_t b : pixel) bytes += (bytes.empty() ? "" : ", ") + std::to_string(b);
  const std::string code =
      "import struct, zlib\n"
      "w, h = " + std::to_string(width) + ", " + std::to_string(height) + "\n"
      "def chunk(kind, data):\n"
      "    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))\n"
      "row = b'\\0' + bytes([" + bytes + "]) * w\n"
      "z = zlib.compressobj(" + std::to_string(level) + ")\n"
      "body = b''.join(z.compress(row) for _ in range(h)) + z.flush()\n"
      "with open('" + path + "', 'wb') as f:\n"
      "    f.write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, " +
      (pixel.size() == 1 ? "0" : "6") + ", 0, 0, 0)) +\n"
      "            chunk(b'IDAT', body) + chunk(b'IEND', b''))\n";
  const std::string script = path + ".py";
  WriteBytes(script, {code.begin(), code.end()});
  return std::system((std::string(TestPython()) + " " + script).c_str()) == 0;
}
