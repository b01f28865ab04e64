// Writes the version block the executables carry into the file named by its
// one argument; the build links it into the ".qelm_version" section.
#include <cstdio>
#include <exception>
#include <fstream>

#include "VersionBlock.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: qelm_mkversionblock OUTPUT\n", stderr);
        return 2;
    }
    try {
        const auto block = qelm::version::BuildVersionBlock(qelm::version::ProgramVersionResource());
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "qelm_mkversionblock: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelm_mkversionblock: %s\n", e.what());
        return 1;
    }
    return 0;
}
