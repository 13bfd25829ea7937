// lectio-server's configuration file: each line becomes the command-line arguments it stands
// for, and what cannot be one is refused with its line.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "services/server/config_file.h"

namespace {

// Each case holds an input text and its expected result. An empty `error` means the whole text
// must be read and give `arguments`; a non-empty one is the exact message, and then `arguments` is
// empty.
struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> arguments;
    const char* error;  // empty: read whole
};

// "no equals sign" expects no arguments even though its valid first line stands for --rate 1: a
// refused file yields no arguments at all. "switch off" shows that a switch set to no produces
// nothing.
const Case kCases[] = {
    {"empty", "", {}, ""},
    {"comments and blank lines", "# a comment\n\n   # indented\n\t\n", {}, ""},
    {"one option", "listen = 127.0.0.1:8765\n", {"--listen", "127.0.0.1:8765"}, ""},
    {"spaces trimmed, inner ones kept", "  database =  host=/run/postgresql dbname=lectio  \r\n",
     {"--database", "host=/run/postgresql dbname=lectio"}, ""},
    {"value holding =", "database=postgresql:///lectio?sslmode=disable",
     {"--database", "postgresql:///lectio?sslmode=disable"}, ""},
    {"order and repeats kept", "trusted-proxy = 10.0.0.1\nrate = 10\ntrusted-proxy = 10.0.0.2\n",
     {"--trusted-proxy", "10.0.0.1", "--rate", "10", "--trusted-proxy", "10.0.0.2"}, ""},
    {"switch on", "smtp-allow-plaintext = yes\n", {"--smtp-allow-plaintext"}, ""},
    {"switch on (true)", "smtp-allow-plaintext = true\n", {"--smtp-allow-plaintext"}, ""},
    {"switch off", "smtp-allow-plaintext = no\nrate = 1\n", {"--rate", "1"}, ""},
    {"switch with another word", "smtp-allow-plaintext = maybe\n", {}, "line 1: smtp-allow-plaintext is yes or no"},
    {"no equals sign", "rate = 1\nlisten 127.0.0.1:1\n", {}, "line 2: expected name = value"},
    {"no value", "\noutbox =\n", {}, "line 2: outbox has no value"},
    {"no name", " = 5\n", {}, "line 1: '' is not an option name"},
    {"dashes kept", "--rate = 5\n", {}, "line 1: '--rate' is not an option name"},
    {"upper case", "Rate = 5\n", {}, "line 1: 'Rate' is not an option name"},
    {"a second file", "config = /etc/other.conf\n", {}, "line 1: 'config' belongs on the command line"},
    {"help", "help = yes\n", {}, "line 1: 'help' belongs on the command line"},
    {"check only", "has-database = yes\n", {}, "line 1: 'has-database' belongs on the command line"},
};

class ConfigFile : public ::testing::TestWithParam<Case> {};

TEST_P(ConfigFile, BecomesArgumentsOrIsRefusedWithItsLine) {
    const Case& c = GetParam();
    std::istringstream in(c.text);
    const auto read = services::server::readConfigArguments(in);
    // Both fields are compared in every case, so success must come with an empty error, and a
    // refusal with empty arguments.
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.arguments, c.arguments);
}

// gtest accepts only letters, digits and underscores in parameter names. For example, "switch on
// (true)" becomes "switch_on__true_", and the names must stay distinct after this mapping.
INSTANTIATE_TEST_SUITE_P(Lines, ConfigFile, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
