// The command-line program's standard streams, its terminal and Ctrl-C. The
// program calls these once at its start; what they set lasts until it ends.
#pragma once

#include <cstdint>

// A closed standard stream would hand its number to the next file the
// program opens, and the report would land there: each closed one is held
// by the null device. True when standard output was closed.
bool KeepStandardStreamsOpen();
// Output as bytes, exactly: on Windows no line-end translation, and a
// console shows UTF-8 as the characters it encodes.
void UseBinaryStandardStreams();
// Calls onInterrupt with the signal's number on Ctrl-C (SIGINT; on Windows
// also Ctrl-Break), a kill (SIGTERM) and a closed terminal (SIGHUP), each
// unless the program was started with it ignored, as a script's background
// job is for SIGINT and nohup's for SIGHUP.
void CatchInterrupt(void (*onInterrupt)(int));
// Whether the descriptor is a terminal (on Windows a console).
bool IsTerminal(int fd);
// The columns a terminal gives code point c, as wcwidth does: none for
// combining marks, format characters and the medial Hangul vowels and final
// consonants, two for East Asian wide and fullwidth characters, else one.
int TerminalColumns(int32_t c);
