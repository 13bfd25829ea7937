#pragma once
// What the settings offer: the ten font families with the font name each stores, and the font
// sizes. Values that arrive from the user record are mended against these before they style
// the screen, so a damaged record never gives an unknown, zero-size or unreadable font.
#include <array>
#include <string>
#include <string_view>

namespace reading {

struct FontFamilyChoice {
    std::string_view entry;     // the title in the font-family sheet
    std::string_view fontName;  // what currentFontFamily holds and the record stores
};

inline constexpr std::array<FontFamilyChoice, 10> kFontFamilies{{
    {"Iceland", "Iceland"},
    {"Lora", "Lora-Regular"},
    {"Oswald", "Oswald-Regular"},
    {"Playfair", "PlayfairDisplay-Regular"},
    {"Poppins", "Poppins-Regular"},
    {"Raleway", "Raleway-Regular"},
    {"Roboto", "Roboto-Regular"},
    {"Satisfy", "Satisfy-Regular"},
    {"Source Code", "SourceCodePro-Regular"},
    {"Ubuntu", "Ubuntu-Regular"},
}};

inline constexpr std::array<int, 8> kFontSizes{18, 20, 22, 24, 26, 28, 30, 32};

inline constexpr std::string_view kDefaultFontFamily = "Poppins-Regular";
inline constexpr double kDefaultFontSize = 18.0;
inline constexpr double kSmallestFontSize = 18.0;
inline constexpr double kLargestFontSize = 32.0;

// The three units of the bottom bar; the first is the one a damaged unit falls back to.
inline constexpr std::array<std::string_view, 3> kBottomNavigationUnits{"Verse", "Chapter", "Book"};

// One of the ten font names stays as it is; any other text becomes the default family.
std::string mendedFontFamily(std::string_view name);
// A size that is not a finite number becomes the default; a finite one is brought into 18...32.
double mendedFontSize(double size);
// "Verse", "Chapter" or "Book" stays; any other text becomes "Verse".
std::string mendedBottomNavigationMode(std::string_view unit);

}  // namespace reading
