// main.cpp -- the qvcc command line: build, check, and the development bridge mode "qv".
#include <cstdio>
#include <cstring>
#include <string>

#include "qvcc/bridge.h"
#include "qvcc/project.h"

static int Usage() {
    std::fputs("usage: qvcc build PROJECT_DIR -o OUT_DIR   compile into OUT_DIR/qvbin\n"
               "       qvcc check PROJECT_DIR              diagnose only\n"
               "       qvcc qv                             development bridge (started by the engine)\n",
               stderr);
    return 2;
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "qv") == 0) return qvcc::RunBridge();
    if (argc < 3) return Usage();
    std::string cmd = argv[1], dir = argv[2], out;
    if (cmd == "build") {
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
            else return Usage();
        }
        if (out.empty()) return Usage();
    } else if (cmd != "check" || argc != 3) {
        return Usage();
    }
    std::string report;
    int rc = qvcc::BuildProject(dir, out, report);
    std::fputs(report.c_str(), stderr);
    return rc;
}
