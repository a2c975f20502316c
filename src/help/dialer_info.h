// The dialing directory's INFO window: what its buttons do, how a board is
// chosen and dialled, and how an entry is changed.
#pragma once

void DialerInformationWindow();
