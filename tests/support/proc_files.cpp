#include "tests/support/proc_files.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

std::string readProcFile(const std::filesystem::path &path)
{
    // Plain read(2): an ifstream's buffer throws when a read fails with
    // ESRCH, however the stream's exception mask is set.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            text.clear(); // a part of it would be taken for the whole
            break;
        }
    }
    close(fd);
    return text;
}

std::vector<std::filesystem::path> procFolderEntries(const std::filesystem::path &folder)
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    // The iterator's operator++ throws when the folder goes mid-listing;
    // increment(error) does not.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        entries.push_back(entry->path());
    }
    return entries;
}
