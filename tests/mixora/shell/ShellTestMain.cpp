// The shell's tests run inside the program's own application object, so the error handler is
// exercised as the program installs it.
#include "uErrorHandler.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // CTest lists the tests without the environment it runs them with: windows stay off screen
    // in either case.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TMixoraApplication app(argc, argv);
    // Windows are closed and opened again and again; none of that ends the tests.
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
