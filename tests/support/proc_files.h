#pragma once

// Reading what /proc says of another process. That process may end at any
// moment: before a file is opened (ENOENT), or between the open and the read
// (ESRCH, once it has been reaped). Either way it is gone, which is an answer,
// not an error: these reads give what was there, or nothing.

#include <filesystem>
#include <string>
#include <vector>

// The whole of the file; empty if it could not be read to its end.
std::string readProcFile(const std::filesystem::path &path);

// The entries of the folder (a /proc/PID/task, say); those listed before the
// folder went, or none.
std::vector<std::filesystem::path> procFolderEntries(const std::filesystem::path &folder);
