// Save-area paths reached beneath the area's folder.
//
// A save-area path is checked by name when a script's name is mapped, but
// another program may change the folder between that check and the use. So
// every use of a save-area path is resolved beneath a descriptor of the
// area's folder, never following a link by name. The area is the folder at
// the configured path at each use (the kept descriptor is checked against
// the path's device and inode, a stat of the path at every use, and the
// folder there opened when they differ). The kernel resolves the path in
// one call where it can (openat2 with RESOLVE_BENEATH); what it refuses goes part by part (openat, fstat,
// readlinkat, renameat, unlinkat, mkdirat), and so does everything where
// the kernel refuses the call itself. A link is followed when its whole
// path comes back into the area, however it is written (through the
// folders above the area's, through other links): read as the kernel reads
// it, each part above the area's folder named by its real path and nothing
// opened there; a path that ends outside leads out. The last part is
// opened with O_NOFOLLOW (a link put there since the walk is walked in
// turn). What is opened, stated,
// removed, renamed or made is inside the area whatever lies there at that
// moment. The walk holds two descriptors at any depth. Paths outside the
// save area (the bundle) are used by name as given.
//
// What this does not guard: the folders above the area's (the configured
// save folder is trusted), and a folder of the area moved out of it by a
// program that can write outside the area while a walk stands in it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

// True when the path lies in the save area or is its folder.
bool Area_Holds(std::string_view path);
// open(2) of a path; a save-area path is reached beneath the area's folder.
// With O_NOFOLLOW a link as the last part is refused (ELOOP), else it is
// followed while it stays inside the area. -1 with errno set (EXDEV for a
// link leading out of the area).
int Area_Open(const char* path, int flags, mode_t mode = 0);
// stat(2) (followLast) or lstat(2) of a path by the same rule; 0 or -1.
int Area_Stat(const char* path, struct stat* info, bool followLast);
// Removes the entry itself (a link, never what it leads to; an empty folder); 0 or -1.
int Area_Remove(const char* path);
// Renames the entry itself; a missing folder of `to` fails. 0 or -1.
int Area_Rename(const char* from, const char* to);
// Makes the folder and the folders above it that are missing; true when a folder lies there.
bool Area_MakeFolders(const char* path);
// True when the kernel shows a path below `root` (a folder path ending in
// '/') to stay inside it: every link on the way and at its end resolved
// beneath the folder, or nothing at its last part and its folder part so
// resolved. False when not shown (a link it refuses, a path of three parts
// or fewer, no kernel resolution): the caller looks part by part.
bool Area_ResolvesInside(std::string_view path, std::string_view root);
// The folder holding a path's last part, opened once (O_PATH, closed by the
// caller), and that part's name in leaf: whatever is made, renamed and
// removed through it stays in that one folder, whatever is renamed or
// exchanged meanwhile. A save-area path's folder is reached beneath the
// area's folder as every use is (links on the way followed while they stay
// inside); other paths by name. With makeFolders the missing folders are
// made, the area's own folder too. -1 with errno set (EISDIR when the path
// names a folder itself).
int Area_OpenFolderOf(const char* path, bool makeFolders, std::string& leaf);
