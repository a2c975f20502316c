// The texts of the information windows of the transfer dialogs: the protocol
// windows, the upload path window and the upload file selector.
#pragma once
#include "help/info_window.h"

// INFO of "Down Protocol" and "Send Protocol".
const InfoWindowText& UploadDownloadInformationWindow();
// Info of "Enter Drive Path & Filename" (OK, SEARCH, CANCEL, INFO).
const InfoWindowText& SearchPathInformationWindow();
// Info of "UPLOAD FILE SELECTOR" (INFO, CANCEL, UPLODE, CHANGEDRIVE).
const InfoWindowText& SearchSelectorInformationWindow();
