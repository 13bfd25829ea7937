// The verse list in the form the build writes beside the text resource ("web.verses" beside
// "web.xml"): the entries a parse of the XML gives, laid out to be mapped and read in place.
// A start then needs neither the parse nor a heap copy of each of the 31,000 entries, which in a
// process that has just started costs more in page faults than the parse itself.
//
// Layout, in the byte order of the machine that wrote it (the order mark tells):
//   8 bytes       "LECTIOV1"
//   u32           byte order mark 0x01020304
//   u32           load result of the parse (LoadResult)
//   u64           size in bytes of the XML file it was made from
//   u32           entry count n
//   u32 x 3       byte lengths of the parser's final element, parsedBook and parsedChapter
//   u32           byte length of the entry text
//   u32           0
//   u32 x (n+1)   offsets of the entries into the entry text: the first 0, ascending, the last
//                 the text's length
//   the three parser strings, then the entry text; nothing after it.
// A file that breaks any of this, or was made from an XML file of another size, is not used:
// the XML is parsed instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "scripture/bible_text.h"
#include "scripture/mapped_file.h"

namespace scripture {

class CompactText {
public:
    CompactText(const CompactText&) = delete;
    CompactText& operator=(const CompactText&) = delete;

    std::size_t size() const { return count_; }
    std::string_view entry(std::size_t i) const { return {text_ + offsets_[i], offsets_[i + 1] - offsets_[i]}; }
    LoadResult result() const { return result_; }
    // The parser's state after the last entry, as a parse of the XML leaves it.
    std::string_view element() const { return element_; }
    std::string_view parsedBook() const { return parsedBook_; }
    std::string_view parsedChapter() const { return parsedChapter_; }

    // The compact form at `path` when it is whole and was made from an XML file of `xmlSize`
    // bytes; null otherwise (missing, damaged, from another file).
    static std::shared_ptr<const CompactText> open(const std::string& path, std::uint64_t xmlSize);

private:
    CompactText() = default;

    std::unique_ptr<const MappedFile> file_;
    std::size_t count_ = 0;
    const std::uint32_t* offsets_ = nullptr;
    const char* text_ = nullptr;
    LoadResult result_ = LoadResult::complete;
    std::string_view element_, parsedBook_, parsedChapter_;
};

// Writes the compact form of `parser`'s entries and state, parsed with `result` from an XML
// file of `xmlSize` bytes, to `path`. "" on success, else why not.
std::string writeCompactText(const BibleTextParser& parser, LoadResult result, std::uint64_t xmlSize,
                             const std::string& path);

// Where the build puts the compact form of the XML file at `xmlPath`.
std::string compactTextPathFor(const std::string& xmlPath);

}  // namespace scripture
