#include "app/command_line.h"

#include <filesystem>
#include <fstream>

#include "app/app_delegate.h"
#include "services/configuration.h"

namespace app {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto valueOf = [&](const std::string& name) -> std::optional<std::string> {
            if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
            if (a == name && i + 1 < arguments.size()) return arguments[++i];
            return std::nullopt;
        };
        if (a == "--help" || a == "-h") {
            line.help = true;
        } else if (a.rfind("--server", 0) == 0) {
            line.serverUrl = valueOf("--server");
            if (!line.serverUrl || line.serverUrl->empty()) line.error = "--server needs a URL";
        } else if (a.rfind("--data-dir", 0) == 0) {
            line.dataDirectory = valueOf("--data-dir");
            if (!line.dataDirectory || line.dataDirectory->empty()) line.error = "--data-dir needs a directory";
        } else if (a.rfind("--reset", 0) == 0) {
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

platform::Value chooseServiceConfiguration(const CommandLine& commandLine, const platform::Resources& resources) {
    platform::Value configuration;
    const std::string userFile = services::userConfigurationPath();
    if (!userFile.empty() && std::filesystem::exists(userFile)) {
        std::ifstream in(userFile);
        configuration = platform::Value::parse(in, nullptr, /*allow_exceptions=*/false);
    }
    if (!configuration.is_object()) configuration = loadServiceConfiguration(resources);
    if (commandLine.serverUrl) {
        configuration["kind"] = "server";
        configuration["url"] = *commandLine.serverUrl;
    }
    if (commandLine.dataDirectory) configuration["dataDirectory"] = *commandLine.dataDirectory;
    return configuration;
}

}  // namespace app
