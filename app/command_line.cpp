/*
 * Turns the desktop arguments into a CommandLine and builds the services configuration for the
 * run. parseCommandLine walks the arguments once, accepts "--opt=value" or "--opt value", and
 * stops at the first usage error, so error names one problem. chooseServiceConfiguration prefers
 * the reader's own file, falls back to the shipped resource when that file is absent or broken,
 * and then lays the command line's server and data directory over the result.
 */
#include "app/command_line.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/configuration.h"
#include "services/network/server_address.h"

namespace app {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto valueOf = [&](const std::string& name) -> std::optional<std::string> {
            if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
            // A bare option given as the last argument gives nullopt, which is reported below as
            // lacking its value.
            if (a == name && i + 1 < arguments.size()) return arguments[++i];
            return std::nullopt;
        };
        auto serverAddress = [&](const std::string& name, std::optional<std::string>& out) {
            out = valueOf(name);
            if (!out || out->empty()) {
                line.error = name + " needs a URL";
            } else if (auto reading = services::network::parseServerAddress(*out); !reading.address) {
                line.error = name + ": " + reading.problem;
            }
        };
        if (a == "--help" || a == "-h") {
            line.help = true;
        } else if (a == "--check-server" || a.rfind("--check-server=", 0) == 0) {
            serverAddress("--check-server", line.checkServerUrl);
        } else if (a == "--server" || a.rfind("--server=", 0) == 0) {
            serverAddress("--server", line.serverUrl);
        } else if (a == "--data-dir" || a.rfind("--data-dir=", 0) == 0) {
            line.dataDirectory = valueOf("--data-dir");
            if (!line.dataDirectory || line.dataDirectory->empty()) line.error = "--data-dir needs a directory";
        } else if (a == "--reset" || a.rfind("--reset=", 0) == 0) {
            line.link = valueOf("--reset");
            if (!line.link || line.link->empty()) line.error = "--reset needs a link (lectio://reset#CODE)";
        } else if (a.rfind("lectio:", 0) == 0 && !line.link) {
            line.link = a;
        } else {
            line.error = "unknown option " + a;
        }
        if (!line.error.empty()) break;
    }
    return line;
}

std::string dataDirectoryError(const CommandLine& commandLine) {
    if (!commandLine.dataDirectory) return {};
    const std::string problem = services::dataDirectoryProblem(*commandLine.dataDirectory);
    // The option's name is prefixed only to a real problem; "" passes through unchanged.
    return problem.empty() ? problem : "--data-dir: " + problem;
}

ChosenConfiguration readConfigurationFile(const std::string& path) {
    ChosenConfiguration chosen;
    chosen.source = path;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that cannot be opened leaves `in` failed, so it is reported with no configuration.
    if (!in) {
        chosen.problems.push_back({path, "cannot be read"});
        return chosen;
    }
    chosen.services = platform::Value::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (chosen.services.is_discarded() || !chosen.services.is_object()) {
        // The reading names the line where the text goes wrong.
        chosen.problems = services::parseServiceConfiguration(text.str()).problems;
        // The problems travel with a null configuration, so no caller uses half-read text.
        chosen.services = platform::Value();
    }
    return chosen;
}

ChosenConfiguration chooseServiceConfiguration(const CommandLine& commandLine, const platform::Resources& resources) {
    ChosenConfiguration chosen;
    const std::string userFile = services::userConfigurationPath();
    if (!userFile.empty() && std::filesystem::exists(userFile)) chosen = readConfigurationFile(userFile);
    // With no reader's file, or a broken one, the shipped configuration is used. A broken file
    // keeps its path and problems, which application() then shows in the configuration alert.
    if (chosen.source.empty() || !chosen.problems.empty()) {
        if (chosen.source.empty())
            chosen.source = commandLine.serverUrl ? "the --server option"
                                                  : resources.pathForResource("services", "json")
                                                        .value_or("the services configuration");
        chosen.services = loadServiceConfiguration(resources);
    }
    if (commandLine.serverUrl) {
        // The command line overrides the file: --server sets the kind and URL but keeps the other
        // keys, such as dataDirectory.
        chosen.services["kind"] = "server";
        chosen.services["url"] = *commandLine.serverUrl;
    }
    if (commandLine.dataDirectory) chosen.services["dataDirectory"] = *commandLine.dataDirectory;
    return chosen;
}

}  // namespace app
