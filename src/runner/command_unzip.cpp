#include "runner/command_unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "host/system_libraries.h"

namespace {

// The library's calls: loaded before an archive is opened.
const SZipCalls& Zip() { return *Host_Zip(); }

constexpr const char* kWriteFailed = "UNZIP: Failed to write compressed file entry :o\n";

// The entry's path below the folder, or empty when the name would leave it
// (absolute, a drive, ".." above the folder, a NUL inside).
std::string EntryPath(const std::string& folder, std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string_view::npos ||
      name.find(':') != std::string_view::npos)
    return {};
  std::string normalised;
  if (!Path_Normalise("/root/" + std::string(name), normalised) || !normalised.starts_with("/root/")) return {};
  std::string path = folder + "/" + std::string(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The folder as an absolute normalised directory ending with '/'; empty when it cannot be made one.
std::string FolderRoot(const std::string& folder) {
  std::string absolute = folder;
  if (absolute.empty() || absolute[0] != '/') {
    char* current = getcwd(nullptr, 0);
    if (current == nullptr) return {};
    absolute = std::string(current) + "/" + absolute;
    std::free(current);
  }
  std::string root;
  if (!Path_Normalise(absolute, root)) return {};
  if (root.back() != '/') root += '/';
  return root;
}

// True when writing the entry (a name below the folder) reaches nothing
// outside the folder through a link already on the disk (a subfolder linked
// elsewhere).
bool StaysInFolder(const std::string& root, std::string_view name) {
  std::string normalised;
  return !root.empty() && Path_Normalise(root + std::string(name), normalised) && Path_StaysInside(normalised, root);
}

bool IsLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (Zip().file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && S_ISLNK((attributes >> 16) & 0xFFFF);
}

// Streams the entry into a new file at path (never through a link there);
// false when it cannot be written whole.
bool WriteEntry(zip_t* archive, zip_uint64_t index, const std::string& path, zip_uint64_t size) {
  zip_file_t* entry = Zip().fopen_index(archive, index, 0);
  if (entry == nullptr) return false;
  File_CreateParentDirectory(path);
  // Only a new or regular file is written: a fifo there would hold the open.
  int out = LoadSave_OpenRegularDescriptor(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
  bool ok = out >= 0;
  std::vector<char> chunk(65536);
  zip_uint64_t done = 0;
  while (ok && done < size) {
    zip_uint64_t want = size - done < chunk.size() ? size - done : chunk.size();
    zip_int64_t got = Zip().file_read(entry, chunk.data(), want);
    if (got <= 0) {
      ok = false;
      break;
    }
    if (zip_uint64_t(got) < want) std::printf("read underflow detected\n");
    ok = LoadSave_WriteAll(out, chunk.data(), got) == got;
    done += zip_uint64_t(got);
  }
  if (out >= 0 && close(out) != 0) ok = false;
  Zip().file_close(entry);
  return ok;
}

}  // namespace

int32_t Command_Unzip(const char* zipFile, const char* targetFolder, int pathCount, int pathSize,
                      std::vector<std::string>* paths) {
  return Command_UnzipBounded(zipFile, targetFolder, pathCount, pathSize, paths, kUnzipMaxTotalBytes);
}

int32_t Command_UnzipBounded(const char* zipFile, const char* targetFolder, int pathCount, int pathSize,
                             std::vector<std::string>* paths, int64_t maxTotalBytes) {
  int error = 0;
  zip_t* archive = nullptr;
  // The archive is opened by the file layer's rule (a fifo or device is refused
  // at once); the library takes the descriptor over when it opens the archive.
  const int fd = zipFile != nullptr && Host_Zip() ? LoadSave_OpenRegularDescriptor(zipFile, O_RDONLY) : -1;
  if (fd >= 0) archive = Zip().archive_fdopen(fd, ZIP_RDONLY, &error);
  if (archive == nullptr && fd >= 0) close(fd);
  if (archive == nullptr) {
    DebugConsole->Output("Unable to open %s for decompression\n", zipFile != nullptr ? zipFile : "");
    return 0;
  }
  std::string folder = targetFolder != nullptr ? targetFolder : "";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string root = FolderRoot(folder);

  zip_int64_t count = Zip().get_num_entries(archive, 0);
  int64_t total = 0;
  int recorded = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    Zip().stat_init(&stat);
    if (Zip().stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) continue;
    std::string path = EntryPath(folder, stat.name);
    if (path.empty() || IsLink(archive, zip_uint64_t(i)) || !StaysInFolder(root, stat.name)) continue;
    if (paths != nullptr && recorded < pathCount && pathSize > 0) {
      paths->push_back(path.substr(0, size_t(pathSize - 1)));
      ++recorded;
    }
    if (path.back() == '/') {
      File_CreateDirectory(path);
      continue;
    }
    zip_uint64_t size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
    if (size == 0) continue;
    if (total > maxTotalBytes || size > zip_uint64_t(maxTotalBytes - total)) {
      ErrorConsole->Output("UNZIP: entry %s is past the size limit\n", stat.name);
      continue;
    }
    total += int64_t(size);
    if (!WriteEntry(archive, zip_uint64_t(i), path, size)) ErrorConsole->Output("%s", kWriteFailed);
  }
  Zip().discard(archive);
  return int32_t(count > INT32_MAX ? INT32_MAX : count);
}
