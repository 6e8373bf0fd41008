// The program's start: single-instance guard, splash screen, main window, message loop.
#pragma once

// Runs the main program and gives its exit code. A second instance without "multi" on the
// command line ends at once with 0 and shows nothing.
//
// For the screenshot check of the test suite: with MIXORA_SCREENSHOT_DIR set, the splash
// screen and the main window are saved there as splash.png and main.png, the main window's
// title is printed, and the program closes itself.
int RunMixora(int argc, char** argv);
