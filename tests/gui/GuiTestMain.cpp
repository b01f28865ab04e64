// The window tests' program: `PROGRAM CLASS [QtTest options]` runs one test
// class as QTEST_MAIN would (a QApplication at 96 dpi, then QTest::qExec
// with the options); without a known class it lists the classes it holds.
#include "GuiTestMain.h"

#include <QApplication>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace guitest {
namespace {

std::map<std::string, TestClassFactory>& Classes() {
    static std::map<std::string, TestClassFactory> classes;
    return classes;
}

}  // namespace

bool RegisterTestClass(const char* name, TestClassFactory make) {
    return Classes().emplace(name, make).second;
}

}  // namespace guitest

int main(int argc, char* argv[]) {
    const auto& classes = guitest::Classes();
    const auto found = argc >= 2 ? classes.find(argv[1]) : classes.end();
    if (found == classes.end()) {
        std::fprintf(stderr, "usage: %s CLASS [QtTest options]; the classes:\n", argv[0]);
        for (const auto& [name, make] : classes) std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The class's name taken out: QtTest sees the program and its options.
    std::vector<char*> args{argv[0]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    int count = argc - 1;
    QApplication app(count, args.data());
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const std::unique_ptr<QObject> test = found->second();
    return QTest::qExec(test.get(), count, args.data());
}
