// The default main of every test program: a Qt core application (so queued
// calls, timers and event loops work) around GoogleTest. A test program that
// needs widgets defines its own main with a QApplication instead.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
