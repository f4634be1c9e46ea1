#include "runner/command_unzip.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "library/file_directories.h"

namespace {

constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

struct Archive {
  FILE* file = nullptr;
  int64_t size = 0;
  ~Archive() {
    if (file != nullptr) std::fclose(file);
  }
  bool ReadAt(int64_t offset, void* out, size_t count) const {
    if (offset < 0 || offset + int64_t(count) > size) return false;
    return std::fseek(file, long(offset), SEEK_SET) == 0 && std::fread(out, 1, count, file) == count;
  }
};

// An entry name is kept only when it stays below the target folder.
bool SafeEntryName(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string_view::npos) return false;
  std::string normalised;
  std::string probe = "/root/";
  probe += name;
  return Path_Normalise(probe, normalised) && normalised.starts_with("/root/");
}

bool CopyStored(const Archive& archive, int64_t offset, uint32_t size, FILE* out) {
  uint8_t chunk[16384];
  while (size > 0) {
    size_t piece = size < sizeof chunk ? size : sizeof chunk;
    if (!archive.ReadAt(offset, chunk, piece) || std::fwrite(chunk, 1, piece, out) != piece) return false;
    offset += int64_t(piece);
    size -= uint32_t(piece);
  }
  return true;
}

bool InflateRaw(const Archive& archive, int64_t offset, uint32_t size, FILE* out) {
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
  uint8_t input[16384], output[16384];
  int code = Z_OK;
  while (code != Z_STREAM_END) {
    if (zs.avail_in == 0) {
      if (size == 0) break;
      size_t piece = size < sizeof input ? size : sizeof input;
      if (!archive.ReadAt(offset, input, piece)) break;
      offset += int64_t(piece);
      size -= uint32_t(piece);
      zs.next_in = input;
      zs.avail_in = uInt(piece);
    }
    zs.next_out = output;
    zs.avail_out = sizeof output;
    code = inflate(&zs, Z_NO_FLUSH);
    if (code != Z_OK && code != Z_STREAM_END) break;
    size_t produced = sizeof output - zs.avail_out;
    if (std::fwrite(output, 1, produced, out) != produced) break;
  }
  inflateEnd(&zs);
  return code == Z_STREAM_END;
}

}  // namespace

bool Command_Unzip(const char* zipFile, const char* targetFolder, int pathCount, int pathSize,
                   std::vector<std::string>* paths) {
  Archive archive;
  archive.file = zipFile != nullptr ? std::fopen(zipFile, "rb") : nullptr;
  if (archive.file == nullptr || std::fseek(archive.file, 0, SEEK_END) != 0) {
    DebugConsole->Output("Unable to open %s for decompression\n", zipFile != nullptr ? zipFile : "");
    return false;
  }
  archive.size = std::ftell(archive.file);

  // The end-of-directory record sits in the last 22 + 65535 bytes.
  int64_t tailSize = archive.size < 22 + 65535 ? archive.size : 22 + 65535;
  std::vector<uint8_t> tail(size_t(tailSize > 0 ? tailSize : 0));
  if (tailSize < 22 || !archive.ReadAt(archive.size - tailSize, tail.data(), tail.size())) return false;
  int64_t end = -1;
  for (int64_t at = tailSize - 22; at >= 0 && end < 0; --at)
    if (U32(&tail[size_t(at)]) == kEndOfDirectory) end = at;
  if (end < 0) return false;
  uint32_t entries = U16(&tail[size_t(end) + 10]);
  int64_t offset = U32(&tail[size_t(end) + 16]);

  std::string folder = targetFolder != nullptr ? targetFolder : "";
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  int recorded = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t header[46];
    if (!archive.ReadAt(offset, header, sizeof header) || U32(header) != kDirectoryEntry) return false;
    uint32_t method = U16(header + 10), packed = U32(header + 20);
    uint32_t nameLength = U16(header + 28), extra = U16(header + 30), comment = U16(header + 32);
    int64_t local = U32(header + 42);
    std::string name(nameLength, '\0');
    if (!archive.ReadAt(offset + 46, name.data(), nameLength)) return false;
    offset += 46 + int64_t(nameLength) + extra + comment;

    if (!SafeEntryName(name)) continue;
    std::string path = folder + "/" + name;
    if (paths != nullptr && recorded < pathCount && pathSize > 0) {
      paths->push_back(path.substr(0, size_t(pathSize - 1)));
      ++recorded;
    }
    if (name.back() == '/' || name.back() == '\\') {
      File_CreateDirectory(path);
      continue;
    }
    uint8_t localHeader[30];
    if (!archive.ReadAt(local, localHeader, sizeof localHeader) || U32(localHeader) != kLocalHeader) continue;
    int64_t data = local + 30 + U16(localHeader + 26) + U16(localHeader + 28);
    File_CreateParentDirectory(path);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) continue;
    if (method == 0) CopyStored(archive, data, packed, out);
    else if (method == 8) InflateRaw(archive, data, packed, out);
    std::fclose(out);
  }
  return true;
}
