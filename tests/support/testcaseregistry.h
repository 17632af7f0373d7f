#pragma once

#include <QtTest/qtest.h>

#include <string_view>

// The test programs' cases by name. Each tests/**/tst_<name>.cpp ends with
// KV_TEST_MAIN(Class) or KV_TEST_GUILESS_MAIN(Class) in place of Qt Test's
// QTEST_MAIN/QTEST_GUILESS_MAIN: the same main body (the same application
// object, initMain(), source path), registered under the file's name instead
// of defined as the program's main(). A program holds one case or many (one
// program per test tree in the usual build); tests/testmain runs the case
// its first argument names as if it were the whole program: see run().
class TestCaseRegistry
{
public:
    using Main = int (*)(int argc, char *argv[]);

    // Registers the case of the source file sourceFile (its name without
    // folder and extension) at static initialisation.
    struct Entry
    {
        Entry(const char *sourceFile, Main main);
    };

    // Lists the program's cases, one a line, for the argument --test-cases alone.
    // Otherwise runs the case named by the first argument (which is then dropped), or
    // by KV_TEST_CASE, or the program's only case, with the rest of the
    // arguments. It runs with argv[0] naming the case (the application's name
    // is the case's name, as in a program of its own) and with KV_TEST_CASE
    // set, so that the case's copies of its own program, started from
    // QCoreApplication::applicationFilePath(), run the same case.
    static int run(int argc, char *argv[]);

private:
    static Main find(std::string_view name);
};

#define KV_TEST_MAIN_WRAPPER(TestObject, ...) \
    static int kvTestCaseMain_##TestObject(int argc, char *argv[]) \
    { \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__ \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    } \
    static const TestCaseRegistry::Entry kvTestCaseEntry_##TestObject(__FILE__, &kvTestCaseMain_##TestObject);

// QTEST_MAIN's application: QApplication, QGuiApplication or QCoreApplication
// by the Qt modules the source is compiled with.
#define KV_TEST_MAIN(TestObject) KV_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
// QTEST_GUILESS_MAIN's: QCoreApplication.
#define KV_TEST_GUILESS_MAIN(TestObject) KV_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
