// libFuzzer target for the study resource readers.
//
// Any bytes are opened as a table of every kind; the run must neither crash nor read out of
// bounds. A table that opens must keep its promises: each record's value lies inside the bytes,
// keys ascend, `find` returns only its own key and `findAtOrBefore` never a greater one. Each
// value is decoded as its kind says (words, lexicon entry, numbers), and the decoders' results
// must name only numbers and verses in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "study/study_records.h"
#include "study/study_table.h"

namespace {

using study::TableKind;

void checkDecoders(std::string_view value) {
    for (const auto& word : study::decodeTaggedWords(value))
        if (word.words.empty() || !study::strongsKey(word.number)) std::abort();
    if (const auto entry = study::decodeLexiconEntry(value))
        for (const auto& link : entry->crossLinks)
            if (!study::strongsKey(link)) std::abort();
    for (std::uint32_t key : study::decodeNumbers(value))
        if (const auto place = study::versePlace(key))
            if (study::verseKey(place->book, place->chapter, place->verse) != key) std::abort();
}

void checkTable(std::string_view bytes, TableKind kind) {
    const auto table = study::StudyTable::fromBytes(bytes, kind);
    if (!table) return;
    const char* begin = bytes.data();
    const char* end = bytes.data() + bytes.size();
    for (std::size_t i = 0; i < table->size() && i < 256; ++i) {
        const auto record = table->record(i);
        if (!record.value.empty() && (record.value.data() < begin || record.value.data() + record.value.size() > end))
            std::abort();
        if (i > 0 && table->record(i - 1).key >= record.key) std::abort();
        const auto found = table->find(record.key);
        if (!found || found->key != record.key || found->value != record.value) std::abort();
        checkDecoders(record.value);
    }
    for (std::uint32_t key : {0u, 1u, 0x010101u, 0x2B0310u, 0xFFFFFFFFu}) {
        if (const auto found = table->find(key); found && found->key != key) std::abort();
        if (const auto before = table->findAtOrBefore(key); before && before->key > key) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (auto kind : {TableKind::verseWords, TableKind::lexicon, TableKind::occurrences, TableKind::commentary,
                      TableKind::topicNames, TableKind::topicVerses, TableKind::verseTopics})
        checkTable(bytes, kind);
    checkDecoders(bytes);
    return 0;
}
