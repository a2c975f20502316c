// Running a program through the command interpreter and waiting for it.
//
// The user's terminal is handed back while the program runs (normal screen,
// cooked mode, mouse reporting off) and taken back after. An empty line runs
// the user's shell ($SHELL, else /bin/sh) in the current directory. Any other
// line is split into words at blanks and run directly: the program is found
// without regard to case in the current directory, then on PATH; no shell
// ever interprets the line. While it runs the terminal's UART takes no bytes,
// and the open COM port is offered to it in the environment as COMn=<path>.
// A port the terminal bridges (the virtual modem, a TCP line) also comes as
// COMn_SOCKET=<descriptor>, a stream socket the program inherits, with
// COMn_SOCKET_CONTROL=<descriptor>, a pipe: a program that writes 'C' on the
// pipe has the line on the socket until it writes 'R' there (gsz does).
#pragma once
#include <string>

// Answers the program's exit status; 127 when it could not be started.
int DosExec(const std::string& commandLine);
