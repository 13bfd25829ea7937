#include "aloud/spoken_verse.h"

#include <cctype>

namespace aloud {

namespace {
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string spokenText(std::string_view entry) {
    std::size_t i = 0;
    while (i < entry.size() && isBlank(entry[i])) ++i;
    // The entry's number: digits followed by a full stop. Digits that are not followed by one
    // are words of the verse ("3 days").
    std::size_t digitsEnd = i;
    while (digitsEnd < entry.size() && isDigit(entry[digitsEnd])) ++digitsEnd;
    if (digitsEnd > i && digitsEnd < entry.size() && entry[digitsEnd] == '.') i = digitsEnd + 1;
    else if (digitsEnd > i && digitsEnd == entry.size()) i = digitsEnd;  // a number alone
    while (i < entry.size() && isBlank(entry[i])) ++i;
    std::size_t end = entry.size();
    while (end > i && isBlank(entry[end - 1])) --end;
    return std::string(entry.substr(i, end - i));
}

}  // namespace aloud
