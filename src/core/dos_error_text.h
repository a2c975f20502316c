// What a DOS error code says, in the words of the terminal's messages.
#pragma once
#include <string>

// Within a sentence: "disk full", "access denied" ... ("DOS error 87" for
// the others).
std::string DosErrorPhrase(int code);
// A line of an error window on its own: "Disk is Full", "Access Denied" ...
// ("Disk Error" for the others).
std::string DosErrorReason(int code);
// Why a copy to the upload temp directory (c:\uptemp\ on drive C) failed,
// within a sentence ("DOS error 87" for the others).
std::string DosCopyFailure(int code);
