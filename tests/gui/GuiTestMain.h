#pragma once
// The window's test classes share one program (they share its libraries, its
// moc and its link); each class registers itself with QELM_GUI_TEST in place
// of QTEST_MAIN, and the program's first argument names the class to run, so
// that every class runs in a process of its own as before and a failure
// names its class.
#include <QObject>
#include <memory>

namespace guitest {

using TestClassFactory = std::unique_ptr<QObject> (*)();
// Adds a test class by name; true, for the static that registers it.
bool RegisterTestClass(const char* name, TestClassFactory make);

}  // namespace guitest

#define QELM_GUI_TEST(TestClass)                                                                 \
    namespace {                                                                                  \
    [[maybe_unused]] const bool registered##TestClass = ::guitest::RegisterTestClass(                             \
        #TestClass, []() -> std::unique_ptr<QObject> { return std::make_unique<TestClass>(); }); \
    }
