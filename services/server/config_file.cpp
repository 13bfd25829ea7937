/*
 * Turns a configuration file into the command-line arguments it stands for. Each line that is not
 * blank or a comment, `name = value`, becomes "--name" and "value". A switch becomes "--name"
 * alone, or nothing. The first bad line stops reading, empties the arguments and is reported with
 * its line number.
 */
#include "services/server/config_file.h"

#include <algorithm>
#include <array>

namespace services::server {
namespace {

std::string trimmed(const std::string& text) {
    // A carriage return is trimmed too, so files with CRLF line ends read alike. An all-blank line
    // becomes "".
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Options that make no sense in a file: they act on the run instead of configuring the server.
bool commandOnly(const std::string& name) {
    return name == "config" || name == "help" || name == "has-database";
}

}  // namespace

bool isSwitchOption(const std::string& name) { return name == "smtp-allow-plaintext"; }

ConfigArguments readConfigArguments(std::istream& in) {
    ConfigArguments result;
    std::string line;
    // `number` counts every line, blank and comment lines included, so an error names the file's
    // own line.
    for (int number = 1; std::getline(in, line); ++number) {
        const auto fail = [&](const std::string& reason) {
            result.error = "line " + std::to_string(number) + ": " + reason;
            result.arguments.clear();
            return result;
        };
        const std::string text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        const auto equals = text.find('=');
        if (equals == std::string::npos) return fail("expected name = value");
        const std::string name = trimmed(text.substr(0, equals));
        const std::string value = trimmed(text.substr(equals + 1));
        // Only lower-case letters, digits and dashes are allowed, and no leading dash. So "--port
        // = 80" is refused rather than becoming "----port".
        const bool wellFormed = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        });
        if (!wellFormed || name.front() == '-') return fail("'" + name + "' is not an option name");
        if (commandOnly(name)) return fail("'" + name + "' belongs on the command line");
        // An empty value is refused for switches as well.
        if (value.empty()) return fail(name + " has no value");
        if (isSwitchOption(name)) {
            // "no" or "false" adds nothing, so the switch stays off unless a later command-line
            // flag turns it on.
            if (value == "yes" || value == "true") result.arguments.push_back("--" + name);
            else if (value != "no" && value != "false") return fail(name + " is yes or no");
            continue;
        }
        result.arguments.push_back("--" + name);
        result.arguments.push_back(value);
    }
    return result;
}

}  // namespace services::server
