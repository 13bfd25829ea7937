#pragma once
// The two halves of a mapped resource: a file mapped read-only for as long as its holder lives,
// and a file written whole or not at all, so a reader never maps half of one.
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace scripture {

class MappedFile {
public:
    // atOnce reads the pages in from the page cache while mapping, for a file read from end to end.
    enum class Load { onDemand, atOnce };

    // Null when `path` is no regular file of at least `minimumSize` bytes or cannot be mapped.
    static std::unique_ptr<const MappedFile> open(const std::string& path, std::size_t minimumSize, Load load);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {static_cast<const char*>(mapping_), size_}; }

private:
    MappedFile(void* mapping, std::size_t size) : mapping_(mapping), size_(size) {}
    void* mapping_;
    std::size_t size_;
};

// Has `write` fill a file beside `path`, then renames it over `path`. Empty when done, else what
// failed (and nothing is left behind).
std::string replaceFile(const std::string& path, const std::function<void(std::ostream&)>& write);

}  // namespace scripture
