// clickdeck --import and --export: a board list (board_list.h) into the
// free entries of the working directory's DIALER.ZVX and out of it again.
// Run after the working directory is prepared (the DOS services and the
// settings are in force); the messages go to standard output.
#pragma once
#include <string>

// Each board of the list that can be dialled and is not in the directory
// yet takes a free entry: its name cut to 20 characters, its password (up
// to 15 of the characters 32 to 127) scrambled with the key in force, speed
// 9600 and a number of its own, which the phone book maps to its address.
// Existing entries stay. What does not fit or cannot be dialled is listed.
// The phone book is written first, then the directory, each in one step.
// Answers the exit status: 0 when the files were written (or nothing was
// to be added), 1 when the list or the directory cannot be read or written.
int ImportBoards(const std::string& listFile, const std::string& phoneBook);

// Every entry whose number the phone book (or the number itself) makes an
// address, as a board list, written in one step and readable by its owner
// only (it holds the passwords). Entries that cannot be written are listed.
int ExportBoards(const std::string& listFile, const std::string& phoneBook);
