/*
 * Stores a parsed verse list in a binary file and maps it back. The file holds a 48-byte header,
 * then count + 1 32-bit offsets, then the parser's three state strings, then every entry's text
 * joined with no separators. writeCompactText builds the header and offsets and hands the bytes to
 * replaceFile in that order. CompactText::open maps the file and accepts it only when the marker,
 * byte order, load result, recorded XML size and every length agree with the file's size. It then
 * points the object's fields into the mapping, which the object keeps in file_, so those views
 * last as long as the object.
 */
#include "scripture/compact_text.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace scripture {

namespace {

constexpr char kMagic[8] = {'L', 'E', 'C', 'T', 'I', 'O', 'V', '1'};
constexpr std::uint32_t kByteOrderMark = 0x01020304;

// Field sizes 8+4+4+8+4+12+4+4 add up to 48, with every field on its natural alignment.
struct Header {
    char magic[8];
    std::uint32_t byteOrder;
    std::uint32_t result;
    std::uint64_t xmlSize;
    std::uint32_t count;
    std::uint32_t stateLengths[3];
    std::uint32_t textLength;
    std::uint32_t reserved;  // 0; keeps the header free of padding
};
static_assert(sizeof(Header) == 48, "the header is written and read as it lies in memory");

// Only the two outcomes of a finished parse are stored; any other value refuses the file on
// reading and the write on writing.
bool knownResult(std::uint32_t value) {
    return value == static_cast<std::uint32_t>(LoadResult::complete) ||
           value == static_cast<std::uint32_t>(LoadResult::brokenOff);
}

}  // namespace

std::shared_ptr<const CompactText> CompactText::open(const std::string& path, std::uint64_t xmlSize) {
    // Read whole on every start, so read in at once.
    auto file = MappedFile::open(path, sizeof(Header), MappedFile::Load::atOnce);
    if (!file) return nullptr;
    const void* mapping = file->bytes().data();
    const std::size_t size = file->bytes().size();
    std::shared_ptr<CompactText> compact(new CompactText);
    compact->file_ = std::move(file);

    Header header;
    std::memcpy(&header, mapping, sizeof header);
    // A file written with the other byte order reads the mark reversed and is refused; a differing
    // xmlSize means the file came from another XML.
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.byteOrder != kByteOrderMark ||
        !knownResult(header.result) || header.xmlSize != xmlSize)
        return nullptr;
    // Every length is checked against what is left of the file before it is used, in 64 bits.
    const std::uint64_t offsetBytes = (std::uint64_t(header.count) + 1) * sizeof(std::uint32_t);
    const std::uint64_t stateBytes =
        std::uint64_t(header.stateLengths[0]) + header.stateLengths[1] + header.stateLengths[2];
    // Count 2, state lengths 1, 7 and 1, and text 30 need exactly 48 + 12 + 9 + 30 = 99 bytes; a
    // byte more or less refuses the file.
    if (sizeof(Header) + offsetBytes + stateBytes + header.textLength != size) return nullptr;
    const char* base = static_cast<const char*>(mapping);
    // mmap gives page alignment and the header is 48 bytes: the offsets are 4-byte aligned.
    const auto* offsets = reinterpret_cast<const std::uint32_t*>(base + sizeof(Header));
    // Starting at 0, ending at textLength and never decreasing, the offsets keep each entry i,
    // text_[offsets[i], offsets[i+1]), inside the text.
    if (offsets[0] != 0 || offsets[header.count] != header.textLength) return nullptr;
    for (std::uint32_t i = 0; i < header.count; ++i)
        if (offsets[i] > offsets[i + 1]) return nullptr;

    // The state strings lie in the order they are written: element, then book, then chapter.
    const char* state = base + sizeof(Header) + offsetBytes;
    compact->element_ = {state, header.stateLengths[0]};
    compact->parsedBook_ = {state + header.stateLengths[0], header.stateLengths[1]};
    compact->parsedChapter_ = {state + header.stateLengths[0] + header.stateLengths[1], header.stateLengths[2]};
    compact->text_ = state + stateBytes;
    compact->offsets_ = offsets;
    compact->count_ = header.count;
    compact->result_ = static_cast<LoadResult>(header.result);
    return compact;
}

std::string writeCompactText(const BibleTextParser& parser, LoadResult result, std::uint64_t xmlSize,
                             const std::string& path) {
    if (!knownResult(static_cast<std::uint32_t>(result))) return "only a parsed text has a compact form";
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t textLength = 0;
    for (const auto& entry : parser.versesInBible) textLength += entry.size();
    // The count must stay below the 32-bit maximum, while the text may reach it, since its last
    // offset equals its length.
    if (parser.versesInBible.size() >= kMost || textLength > kMost) return "the text is too large for its offsets";
    const std::array<const std::string*, 3> state{&parser.element, &parser.parsedBook, &parser.parsedChapter};

    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.byteOrder = kByteOrderMark;
    header.result = static_cast<std::uint32_t>(result);
    header.xmlSize = xmlSize;
    header.count = static_cast<std::uint32_t>(parser.versesInBible.size());
    for (std::size_t i = 0; i < state.size(); ++i) {
        if (state[i]->size() >= kMost) return "the parser's state is too large";
        header.stateLengths[i] = static_cast<std::uint32_t>(state[i]->size());
    }
    header.textLength = static_cast<std::uint32_t>(textLength);

    std::vector<std::uint32_t> offsets;
    offsets.reserve(parser.versesInBible.size() + 1);
    std::uint32_t at = 0;
    offsets.push_back(at);
    // The offsets are running sums of entry sizes: entries of 5 and 7 bytes give 0, 5, 12.
    for (const auto& entry : parser.versesInBible) offsets.push_back(at += static_cast<std::uint32_t>(entry.size()));

    return replaceFile(path, [&](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(offsets.data()),
                  static_cast<std::streamsize>(offsets.size() * sizeof(std::uint32_t)));
        for (const auto* s : state) out.write(s->data(), static_cast<std::streamsize>(s->size()));
        for (const auto& entry : parser.versesInBible) out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
    });
}

// "bible.xml" gives "bible.verses", while a path not ending in ".xml" keeps its whole name:
// "bible.txt" gives "bible.txt.verses".
std::string compactTextPathFor(const std::string& xmlPath) {
    constexpr std::string_view kXml = ".xml";
    const std::string_view path = xmlPath;
    const std::string_view stem = path.ends_with(kXml) ? path.substr(0, path.size() - kXml.size()) : path;
    return std::string(stem) + ".verses";
}

}  // namespace scripture
