// The file layer: the read-only bundle and the writable save area.
//
// Script-supplied names are mapped into one of the two areas. Mapping is
// lexical and confined: a name that would lead outside the bundle, the game's
// working directory and the save area (an absolute path elsewhere, a ".."
// climbing past the area's root, or a name longer than kMaxPathLength) maps to
// the empty path, which opens like a missing file and fails to write. Save-area
// paths never point into the bundle, so nothing writes there.
//
// The save area is also confined on disk: a save-area path that reaches a
// symbolic link leading out of the area (or nowhere) is refused like a name
// outside it, so links placed there never let a game read, write, list or
// remove files elsewhere. Links that stay inside the area keep working. The
// bundle's files are read following links in every layout, also where the
// bundle's folder lies in the save area (LoadSave_OpenForReading).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct stat;

constexpr size_t kMaxPathLength = 4095;

// Host configuration. Each setter clears the computed prefixes.
// The bundle defaults to the executable's folder; the save area defaults to
// the folder the default save directory hook gives for the game file name.
void Platform_SetBundleDirectory(std::string_view directory);
void Platform_SetSaveDirectory(std::string_view directory);  // empty: the default
void Platform_SetGameFileName(std::string_view name);        // default "game.ios"
// Forgets the prefixes; the next use recomputes them (from Run_PendingGamePath when set).
void Platform_ResetPrefixes();

// The default save folder for a game file name (the host's); unset: none, so the save area refuses every name.
using TSaveDirectoryHook = std::string (*)(std::string_view gameFileName);
void Platform_SetDefaultSaveDirectoryHook(TSaveDirectoryHook hook);
// A bundle name as an absolute normalised path (the platform's resolution); unset: false, the bundle has nothing.
using TResolvePathHook = bool (*)(const char* name, std::string& out);
void Platform_SetResolvePathHook(TResolvePathHook hook);
// Expands a zip file into a folder (the runner's); unset: 0, as for an archive that cannot be opened.
using TUnzipHook = int32_t (*)(const char* zipFile, const char* targetFolder, int pathCount, int pathSize,
                               std::vector<std::string>* paths);
void LoadSave_SetUnzipHook(TUnzipHook hook);

const char* Platform_GetExecutablePath();
// Both prefixes end with '/'. Null while a pending game path is too long.
const char* Platform_GetBundlePrefix();
const char* Platform_GetSavePrefix();

// Lexical normalisation of an absolute path: '\\' becomes '/', empty and "."
// components vanish, ".." drops the previous component. False for a relative
// path or a ".." above the root.
bool Path_Normalise(std::string_view path, std::string& out);

// True when the normalised path lies at or below root (which ends with '/')
// and no symbolic link on the way down from root leads outside root or
// nowhere (a dangling or looping link). Parts that do not exist yet pass.
bool Path_StaysInside(std::string_view path, std::string_view root);
// The parts of a path between its slashes, empty parts and "." left out
// (".." kept); views into the path.
std::vector<std::string_view> Path_Parts(std::string_view path);

// The path with every link resolved; empty when it cannot be (a dangling or
// looping link).
std::string Path_Real(const std::string& path);

// Area paths of a name; empty when the name is null or refused. An absolute
// name in the save area is its own save-area path (so a path mapped twice is
// mapped once); another in the working directory maps into the save area as
// the rest of it would.
std::string LoadSave_GetSavePath(const char* name);
std::string LoadSave_GetBundlePath(const char* name);
// The save-area path a read of the name looks at: its own place, or, when
// nothing at all lies there, the place the runner's earlier versions gave
// the name, when a regular file lies there. They mapped an absolute name in
// the game's folder into the area even when it lay in the area already: with
// the area inside the game's folder (--save-dir save) game_save_id + NAME
// was save/save/NAME, and with the area holding that folder
// working_directory + NAME was <area>/NAME. Reads and existence checks
// follow it. Never outside the save area, never through a link leading out.
std::string LoadSave_GetSaveReadPath(const char* name);
// The save-area path where the runner's earlier versions put the name (or
// a pattern of names), when it is not its own place; else empty text.
std::string LoadSave_GetEarlierSavePath(const char* name);
// The save-area path a write of the name goes to: its own place. A name is
// one file: when its read path is the earlier place, that file first moves
// to the own place (a writer that keeps the bytes, an append, finds them
// there; one that fails leaves them readable), so the earlier place never
// answers for the name again.
std::string LoadSave_GetSaveWritePath(const char* name);
// The save-area path an append to the name writes (its own place; empty
// when the name is refused), the name's file first brought there: one an
// earlier runner put elsewhere in the save area is moved (no byte written),
// the bundle's one copied. The name's places are worked out once a call.
// readFrom (when given): the path whose bytes the append goes on from, or
// empty text when it starts a new file. It is the path when a regular file
// or a folder that opens already lies there (a folder's read fails, and the
// append with it), and when the move or the copy left anything there, the
// earlier file failed to move or the bundle's failed to be copied (its read
// then fails rather than hide that file behind a new one or go on without
// its bytes). A fifo, a device or a socket already there is never read: the
// text is empty, and the close's write to it fails.
std::string LoadSave_GetSaveAppendPath(const char* name, std::string* readFrom);
// Where the name is, a file or a folder (as file_exists answers): its
// save-area read path when one opens there, else its bundle path when one
// does; else empty text. Not for reading: a reader finds its file with
// LoadSave_FindRegularFile.
std::string LoadSave_FindFile(const char* name);
// Where a reader of a whole file looks for a name: the save area (its read
// path), then the bundle; or the bundle alone (the game's own sounds).
enum class EFileAreas : uint8_t { kSaveThenBundle, kBundle };
// The path of the regular file a read of the name opens, the first area that
// holds one; else empty text. A folder, fifo, device or socket is passed
// over as nothing, as a read refuses it (and a fifo is never waited on):
// every reader of a name's file finds it here, so that its check answers as
// its read does and a save area holding a folder, fifo, socket or device of
// the name does not hide the bundle's file.
std::string LoadSave_FindRegularFile(const char* name, EFileAreas areas = EFileAreas::kSaveThenBundle);
// The whole regular file LoadSave_FindRegularFile finds (as LoadSave_ReadFile
// reads it); null when there is none.
uint8_t* LoadSave_ReadFoundFile(const char* name, int64_t* length, EFileAreas areas = EFileAreas::kSaveThenBundle);
// The game data file a name gives (the host's command line, a game run by
// another): its bundle-area path with the name's case and blanks kept, when
// something other than a folder lies there; else empty text. The bundle's own
// files are found lower-cased (LoadSave_GetBundlePath); the game file is
// opened by the name it was given, so a lower-case twin beside it is not run
// in its place.
std::string LoadSave_GetGameFilePath(const char* name);

// Whole-file read: a memory-manager block of max(length, 1) bytes that the
// caller releases with MemoryManager::Free; null when the file cannot be opened.
uint8_t* LoadSave_ReadFile(const char* path, int64_t* length);
// Opens an area file without waiting, and only a regular one (or, for a
// write, a new one): a fifo, a device, a socket or a folder is refused at
// once (-1 or null, errno set) and never truncated; O_TRUNC applies after
// the check. The descriptor form takes open's flags, the other fopen's modes.
int LoadSave_OpenRegularDescriptor(const char* path, int flags, unsigned permissions = 0666);
FILE* LoadSave_OpenRegular(const char* path, const char* mode);
// A read-only open(2) of an area path: by name, following links, where the
// path is read as the bundle is read in every layout (outside the save area,
// or in the bundle's folder where that folder lies in the save area:
// --save-dir . or ..); else beneath the save area's folder (Area_Open), a
// link leading out refused. Every read of a found path opens it so; what
// may write always goes beneath the area's folder.
int LoadSave_OpenForReading(const char* path, int flags);
// stat(2) of an area path by the same rule (links followed); 0 or -1.
int LoadSave_StatForReading(const char* path, struct stat* info);
// True when a regular file opens at the path (without waiting).
bool LoadSave_IsRegularFile(const std::string& path);
// Removes a save-area entry and, a folder, everything below it, each entry
// beneath the area's folder (a link is removed, never followed); true when
// nothing is left there.
bool LoadSave_RemoveTree(const std::string& path);
// True when a writer that renames a finished file over the path may: nothing
// or a regular file lies there, never a fifo, device, socket or folder.
bool LoadSave_CanReplace(const std::string& path);
uint8_t* LoadSave_ReadSaveFile(const char* name, int64_t* length);
uint8_t* LoadSave_ReadBundleFile(const char* name, int64_t* length);
// Writes the bytes as the save-area file of the name (its folders made);
// false when the name is refused, the file cannot be opened, or not every
// byte went (a full disk) or its close failed.
bool LoadSave_WriteFile(const char* name, const void* data, int64_t length);
// The one write loop of the file layer: writes the bytes to the descriptor,
// again after a short write, until all went or a write failed; answers how
// many went.
int64_t LoadSave_WriteAll(int fd, const void* bytes, int64_t length);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// Removes what lies at the name's own place and then the file at its
// earlier place, which would answer for it again; true when either went.
bool LoadSave_DeleteSaveFile(const char* name);
// Renames the file the old name reads to the new name's own place; the file
// at the new name's earlier place is replaced, and nothing is left at the
// old name's earlier place. The new name's folder is made only where its
// earlier place has one (a folder an earlier runner made); other missing
// folders fail the rename.
bool LoadSave_RenameSaveFile(const char* oldName, const char* newName);
const char* LoadSave_NoteGameFile(const char* path);
// Expands the zip file into the folder (the unzip hook), recording up to
// pathCount entry paths of at most pathSize - 1 characters; answers the
// archive's number of entries, 0 when it cannot be opened.
int32_t LoadSave_UnzipFile(const char* targetFolder, const char* zipFile, std::vector<std::string>* paths, int pathSize,
                           int pathCount);

bool File_Exists(const char* name);
std::string File_ExtractDir(std::string_view path);
std::string File_ExtractName(std::string_view path);
std::string File_ExtractExt(std::string_view path);
std::string File_ExtractDrive(std::string_view path);
bool File_CreateDirectory(std::string path);
// Creates the directory that holds the path (cut at its last '\\', or when
// there is none at its last '/') with its parents; no separator: nothing.
void File_CreateParentDirectory(std::string_view path);
// No operation sets a temporary directory: always null.
const char* File_GetTempDirectory();
int File_ShellExecute(const char* program, const char* arguments);
int File_ExecuteProgram(const char* program, const char* arguments, bool wait);
void File_RemoveDirectory(const char* path);
void File_Startup();
void File_Shutdown();
