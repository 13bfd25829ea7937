/*
 * Maps a file read-only and replaces a file through a partial copy that is renamed into place.
 * open checks the file through its descriptor, maps it and closes the descriptor at once, since
 * the mapping outlives it; the destructor unmaps. replaceFile has the caller write
 * "<path>.partial", then renames that over the path.
 */
#include "scripture/mapped_file.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scripture {

std::unique_ptr<const MappedFile> MappedFile::open(const std::string& path, std::size_t minimumSize, Load load) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    // An empty file is refused on its own, because mmap rejects a length of zero even when
    // minimumSize is 0.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < static_cast<off_t>(minimumSize) ||
        status.st_size == 0) {
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // Pages read in at once come from the page cache, shared with every other reader of the
    // file, and need no zeroing, unlike fresh memory.
    const int flags = MAP_PRIVATE | (load == Load::atOnce ? MAP_POPULATE : 0);
    void* mapping = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED) return nullptr;
    return std::unique_ptr<const MappedFile>(new MappedFile(mapping, size));
}

MappedFile::~MappedFile() { ::munmap(mapping_, size_); }

std::string replaceFile(const std::string& path, const std::function<void(std::ostream&)>& write) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        write(out);
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            return "cannot write " + partial;
        }
    }
    // rename swaps the file in one step, so a reader finds either the old file or the whole new
    // one, never the partial.
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return "cannot move " + partial + " to " + path;
    }
    return {};
}

}  // namespace scripture
