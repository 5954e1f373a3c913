// The command-line program's standard streams, its terminal and Ctrl-C. The
// program calls these once at its start; what they set lasts until it ends.
#pragma once

// A closed standard stream would hand its number to the next file the
// program opens, and the report would land there: each closed one is held
// by the null device. True when standard output was closed.
bool KeepStandardStreamsOpen();
// Output as bytes, exactly: on Windows no line-end translation, and a
// console shows UTF-8 as the characters it encodes.
void UseBinaryStandardStreams();
// Calls onInterrupt on Ctrl-C (SIGINT; on Windows also Ctrl-Break), unless
// the program was started with it ignored, as a script's background job is.
void CatchInterrupt(void (*onInterrupt)(int));
// Whether the descriptor is a terminal (on Windows a console).
bool IsTerminal(int fd);
