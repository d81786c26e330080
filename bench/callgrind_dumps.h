// What callgrind's dumps say, for the benchmark runners. The programs run with
// --separate-threads=yes, so each dump is one file per thread: PREFIX.PART-01 is the
// main thread's. Its total is the main thread's count exactly, whatever callgrind makes
// of the frames of llvmpipe's workers (in one file their start_thread can be split in
// two, and taking the main thread as the rest miscounts it by a worker's share).
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace callgrind {

// The inclusive counts callgrind_annotate gives the first function whose name contains
// each of the names, summed.
inline double Inclusive(const std::string& dump, const std::vector<std::string>& names) {
    const std::string command = "callgrind_annotate --inclusive=yes --threshold=100 '" + dump + "' 2>/dev/null";
    FILE* annotate = popen(command.c_str(), "r");
    if (annotate == nullptr) return 0;
    std::map<std::string, double> found;
    char line[2048];
    while (std::fgets(line, sizeof line, annotate) != nullptr) {
        for (const std::string& name : names) {
            if (found.count(name) || std::strstr(line, name.c_str()) == nullptr) continue;
            std::string digits;
            for (const char* c = line; *c == ' ' || *c == ',' || (*c >= '0' && *c <= '9'); ++c)
                if (*c >= '0' && *c <= '9') digits += *c;
            found[name] = std::atof(digits.c_str());
        }
    }
    pclose(annotate);
    double sum = 0;
    for (const auto& [name, count] : found) sum += count;
    return sum;
}

struct Dump {
    std::string trigger;  // the client request's name
    double mainThread = 0;
    std::string mainFile;
};

inline double TotalOf(const std::string& path, std::string* trigger) {
    std::ifstream in(path);
    std::string line;
    double total = 0;
    while (std::getline(in, line)) {
        if (trigger && line.rfind("desc: Trigger: Client Request: ", 0) == 0) *trigger = line.substr(31);
        if (line.rfind("totals: ", 0) == 0) total = std::atof(line.c_str() + 8);
    }
    return total;
}

// The dumps the probe asked for, in order. A dump a thread asks for holds that
// thread's counts alone: the probe asks on the main thread, so only PREFIX.PART-01
// exists for them (the workers' counts come in the dumps at exit).
inline std::vector<Dump> ReadDumps(const std::string& prefix) {
    std::vector<Dump> dumps;
    for (int part = 1; part < 20; ++part) {
        Dump dump;
        dump.mainFile = prefix + "." + std::to_string(part) + "-01";
        if (access(dump.mainFile.c_str(), R_OK) != 0) break;
        dump.mainThread = TotalOf(dump.mainFile, &dump.trigger);
        dumps.push_back(dump);
    }
    return dumps;
}

inline void RemoveDumps(const std::string& prefix) {
    const std::string directory = prefix.substr(0, prefix.rfind('/') + 1);
    const std::string stem = prefix.substr(prefix.rfind('/') + 1) + ".";
    if (DIR* listing = opendir(directory.empty() ? "." : directory.c_str())) {
        while (dirent* entry = readdir(listing))
            if (std::string(entry->d_name).rfind(stem, 0) == 0) std::remove((directory + entry->d_name).c_str());
        closedir(listing);
    }
}

}  // namespace callgrind
