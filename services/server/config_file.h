#pragma once
// lectio-server's configuration file (/etc/lectio/server.conf in the package): one option a line,
// `name = value`, named as the command-line option without its dashes; `#` starts a comment
// line. A switch (smtp-allow-plaintext) takes yes/no. The file becomes the command-line
// arguments it stands for, so that the one option parser serves both and flags given after it
// override it.
#include <istream>
#include <string>
#include <vector>

namespace services::server {

struct ConfigArguments {
    std::vector<std::string> arguments;  // "--name", "value", ... in the file's order
    std::string error;                   // "line N: reason"; empty when the file was read whole
};

// The options that are switches (no value on the command line).
bool isSwitchOption(const std::string& name);

ConfigArguments readConfigArguments(std::istream& in);

}  // namespace services::server
