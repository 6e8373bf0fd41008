// "mixora --autodj" and "mixora --autodj --render FILE.wav --minutes M": the automatic DJ
// without a window, to the configured sound card or rendered to a file; also "--help" and
// the usage text for a mistyped command line.
#pragma once

// True when the command line is one of these (or a mistake), rather than the window or the
// import.
bool IsPlayoutCommandLine(int argc, char** argv);

// Runs it and gives the exit status: 0 done; 1 the library cannot be opened or has no songs,
// the output cannot be written, another instance holds the program folder, or a render
// stopped early (the disk filled up, or SIGINT or SIGTERM came; the files then hold the mix
// so far, faded out where the signal came); 2 a mistyped command line (after the usage text).
int RunPlayoutCommandLine(int argc, char** argv);
