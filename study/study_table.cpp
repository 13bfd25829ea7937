/*
 * Reads and writes a sorted table file: a 24-byte header, then one 12-byte record per key holding
 * the key, a second number and the offset of its value, then all the values end to end. adopt
 * checks every length, offset and key order once, when the table is opened. After that, record,
 * find and findAtOrBefore read without further checks, binary-searching the ascending keys through
 * upperBound. studyTableBytes and writeStudyTable build the same layout from records given in key
 * order.
 */
#include "study/study_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

namespace study {

namespace {

constexpr char kMagic[8] = {'L', 'E', 'C', 'T', 'I', 'O', 'S', '1'};
// The mark is stored as the writing machine holds it, so a file written in the other byte order
// reads back differently and is refused.
constexpr std::uint32_t kByteOrderMark = 0x01020304;
constexpr std::size_t kRecordBytes = 3 * sizeof(std::uint32_t);

struct Header {
    char magic[8];
    std::uint32_t byteOrder;
    std::uint32_t kind;
    std::uint32_t count;
    std::uint32_t valuesLength;
};
static_assert(sizeof(Header) == 24, "the header is written and read as it lies in memory");

// memcpy reads the four bytes without assuming the pointer is aligned.
std::uint32_t readU32(const char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

std::shared_ptr<const StudyTable> StudyTable::open(const std::string& path, TableKind kind) {
    // A table is read a record at a time, so its pages come in as they are asked for.
    auto file = scripture::MappedFile::open(path, sizeof(Header), scripture::MappedFile::Load::onDemand);
    if (!file) return nullptr;
    std::shared_ptr<StudyTable> table(new StudyTable);
    if (!table->adopt(file->bytes(), kind)) return nullptr;
    // The table keeps the mapped file, since records_ and values_ point into its bytes.
    table->file_ = std::move(file);
    return table;
}

std::shared_ptr<const StudyTable> StudyTable::fromBytes(std::string_view bytes, TableKind kind) {
    // The bytes are not copied, so the caller must keep them alive as long as the table.
    std::shared_ptr<StudyTable> table(new StudyTable);
    if (!table->adopt(bytes, kind)) return nullptr;
    return table;
}

bool StudyTable::adopt(std::string_view bytes, TableKind kind) {
    if (bytes.size() < sizeof(Header)) return false;
    Header header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.byteOrder != kByteOrderMark ||
        header.kind != static_cast<std::uint32_t>(kind))
        return false;
    // Lengths are checked against the file in 64 bits before anything is read.
    const std::uint64_t recordBytes = std::uint64_t(header.count) * kRecordBytes;
    // The sizes must add up exactly, with nothing after the values: two records and 10 bytes of
    // values need 24 + 24 + 10 = 58 bytes.
    if (sizeof(Header) + recordBytes + header.valuesLength != bytes.size()) return false;
    const char* records = bytes.data() + sizeof(Header);
    for (std::uint32_t i = 0; i < header.count; ++i) {
        const char* at = records + i * kRecordBytes;
        // Offsets within the values, strictly rising keys and offsets that never fall keep every
        // slice from record() inside the values and keep the keys sorted for the search.
        if (readU32(at + 8) > header.valuesLength) return false;
        if (i > 0) {
            const char* before = at - kRecordBytes;
            if (readU32(before) >= readU32(at) || readU32(before + 8) > readU32(at + 8)) return false;
        }
    }
    records_ = records;
    values_ = records + recordBytes;
    count_ = header.count;
    valuesLength_ = header.valuesLength;
    return true;
}

TableRecord StudyTable::record(std::size_t i) const {
    if (i >= count_) return {};
    const char* at = records_ + i * kRecordBytes;
    const std::uint32_t begin = readU32(at + 8);
    // A value runs to the next record's offset, and the last value runs to the end: offsets 0 and
    // 4 with 10 bytes of values give bytes 0 to 4 and 4 to 10.
    const std::uint32_t end = i + 1 < count_ ? readU32(at + kRecordBytes + 8) : valuesLength_;
    return {readU32(at), readU32(at + 4), {values_ + begin, end - begin}};
}

// Returns the index of the first key greater than key, or count_ if there is none: keys 10, 20 and
// 30 give 2 for 20, 3 for 35 and 0 for 5.
std::size_t StudyTable::upperBound(std::uint32_t key) const {
    std::size_t low = 0, high = count_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (readU32(records_ + middle * kRecordBytes) <= key) low = middle + 1;
        else high = middle;
    }
    return low;
}

std::optional<TableRecord> StudyTable::find(std::uint32_t key) const {
    const std::size_t after = upperBound(key);
    if (after == 0) return std::nullopt;
    TableRecord found = record(after - 1);
    if (found.key != key) return std::nullopt;
    return found;
}

std::optional<TableRecord> StudyTable::findAtOrBefore(std::uint32_t key) const {
    const std::size_t after = upperBound(key);
    if (after == 0) return std::nullopt;
    return record(after - 1);
}

std::string studyTableBytes(TableKind kind, const std::vector<TableRecordToWrite>& records) {
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.byteOrder = kByteOrderMark;
    header.kind = static_cast<std::uint32_t>(kind);
    // valuesLength is left at zero here and patched in below once the offsets are summed.
    header.count = static_cast<std::uint32_t>(records.size());
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    std::uint32_t offset = 0;
    for (const auto& record : records) {
        const std::uint32_t fields[3] = {record.key, record.second, offset};
        bytes.append(reinterpret_cast<const char*>(fields), sizeof fields);
        offset += static_cast<std::uint32_t>(record.value.size());
    }
    for (const auto& record : records) bytes += record.value;
    const std::uint32_t valuesLength = offset;
    std::memcpy(bytes.data() + offsetof(Header, valuesLength), &valuesLength, sizeof valuesLength);
    return bytes;
}

std::string writeStudyTable(const std::string& path, TableKind kind, const std::vector<TableRecordToWrite>& records) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Keys must strictly rise, which is what adopt requires when the table is read back.
        if (i > 0 && records[i - 1].key >= records[i].key) return "keys out of order at record " + std::to_string(i);
        total += records[i].value.size();
    }
    // The record bytes and the value offsets must fit the 32-bit fields the file stores.
    if (records.size() >= std::numeric_limits<std::uint32_t>::max() / kRecordBytes ||
        total > std::numeric_limits<std::uint32_t>::max())
        return "the table is too large for its offsets";
    const std::string bytes = studyTableBytes(kind, records);
    return scripture::replaceFile(
        path, [&](std::ostream& out) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
}

}  // namespace study
