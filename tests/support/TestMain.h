#pragma once

// The main of a test of the application, ending as the program ends (app/ProcessEnd.h): the
// test object and the application are destroyed, static objects are not, since checks of
// volumes, keyrings and remotes may still run on detached threads that use them.

#include "app/ProcessEnd.h"

#include <QTest>

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define ORDEL_TEST_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define ORDEL_TEST_APPLICATION QGuiApplication
#else
#define ORDEL_TEST_APPLICATION QCoreApplication
#endif

#define ORDEL_TEST_MAIN_WITH(TestObject, Application) ORDEL_TEST_MAIN_BODY(TestObject, Application, (void)0)

/// For a test that starts its own executable again as a second process (ChildProcess.h): with
/// ORDEL_TEST_CHILD set, main ends as the program does with what `child(argc, argv)` returns,
/// and runs no test.
#define ORDEL_TEST_MAIN_WITH_CHILD(TestObject, child)                                                             \
    ORDEL_TEST_MAIN_BODY(TestObject, ORDEL_TEST_APPLICATION,                                                      \
                         if (qEnvironmentVariableIsSet("ORDEL_TEST_CHILD")) ordel::endProcess(child(argc, argv)))

#define ORDEL_TEST_MAIN_BODY(TestObject, Application, before)                                                     \
    int main(int argc, char* argv[]) {                                                                            \
        before;                                                                                                   \
        const int status = [&] {                                                                                  \
            QTest::Internal::callInitMain<TestObject>();                                                          \
            qputenv("ORDEL_STRICT_CHECKS", "1"); /* programming errors stop a test, also in a release build */  \
            Application app(argc, argv);                                                                          \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                                              \
            TestObject tc;                                                                                        \
            QTEST_SET_MAIN_SOURCE_PATH                                                                            \
            return QTest::qExec(&tc, argc, argv);                                                                 \
        }();                                                                                                      \
        ordel::endProcess(status);                                                                                \
    }

/// In place of QTEST_MAIN.
#define ORDEL_TEST_MAIN(TestObject) ORDEL_TEST_MAIN_WITH(TestObject, ORDEL_TEST_APPLICATION)
/// In place of QTEST_GUILESS_MAIN.
#define ORDEL_GUILESS_TEST_MAIN(TestObject) ORDEL_TEST_MAIN_WITH(TestObject, QCoreApplication)
