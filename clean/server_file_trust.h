#pragma once

#include <string>
#include <string_view>

// Server files found above the drop-file tree (the items table, and any other table looked for there) are trusted
// as the state folder is: the tool may run as root, and a table another account put there would make it report
// real items as missing and offer their removal. Paths are GBK, as the user sees them.

// Why the server file `path`, found by looking up from the tree `directory`, may not be used (GBK), or "" when it
// may: the file, the folders from it up to where the search met it, and the folders from the tree's parent up to
// that one must each be owned by the running user or root and writable by no other account (a sticky folder
// counts as writable: another account may have made its own entry there). Links on the way are judged by what
// they lead to. Windows: its owners and ACLs are not judged here (always ""). Example: with /srv/Mud2/DB another
// account's, "未采用找到的服务端文件：/srv/Mud2/DB/StdItems.DB（别的账户可以改动 /srv/Mud2/DB）".
std::string serverFileDistrust(std::string_view directory, std::string_view path);

// The folder above `path`, or "" at a root ("/", "D:\\", "\\\\server"). "a/b" → "a"; "a" → "."; "." → "..";
// ".." → "../..".
std::string folderAbove(std::string_view path);

// Where the last separator ("/", or "\\" on Windows) of `path` stands, walking by character (5C may end a GBK
// character), or npos.
std::size_t lastPathSeparator(std::string_view path);
