// lectio-scenario: runs scenario scripts against the application on the headless backend.
//   lectio-scenario [--data DIR] [--server URL [--certificate-authority FILE]] [--services FILE]
//                   script.txt...   ("-" reads standard input)
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/scenario/scenario_runner.h"

// Arguments are read in order: each option takes the next argument as its value only when one
// follows, and everything else, including a last option with no value, is taken as a script path.
int main(int argc, char** argv) {
    std::string data;
    std::string server;
    std::string certificateAuthority;
    std::string servicesFile;
    std::vector<std::string> scripts;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (a == "--server" && i + 1 < argc)
            server = argv[++i];
        else if (a == "--certificate-authority" && i + 1 < argc)
            certificateAuthority = argv[++i];
        else if (a == "--services" && i + 1 < argc)
            servicesFile = argv[++i];
        else
            scripts.push_back(a);
    }
    if (scripts.empty()) {
        std::cerr << "usage: lectio-scenario [--data DIR] [--server URL [--certificate-authority FILE]] "
                     "[--services FILE] script.txt... (- for standard input)\n";
        // Exit status 2 marks a usage error; 1 marks a failed setup or run.
        return 2;
    }
    // Without --data, each run gets a fresh directory, which is removed again when the scripts are
    // done.
    bool temporary = data.empty();
    if (temporary) {
        char pattern[] = "/tmp/lectio-scenario-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::cerr << "cannot make a temporary data directory\n";
            return 1;
        }
        data = pattern;
    }
    bool ok = true;
    {
        scenario::Runner runner(std::cout, data, server, certificateAuthority, servicesFile);
        for (auto& path : scripts) {
            if (path == "-") {
                // run is called before the && so that every script still runs after an earlier one
                // failed.
                ok = runner.run(std::cin) && ok;
                continue;
            }
            std::ifstream in(path);
            if (!in) {
                std::cerr << "cannot read " << path << "\n";
                ok = false;
                continue;
            }
            ok = runner.run(in) && ok;
        }
    }
    if (temporary) std::filesystem::remove_all(data);
    return ok ? 0 : 1;
}
