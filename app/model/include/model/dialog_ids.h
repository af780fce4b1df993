// The answers of modal dialogs and message boxes that every layer shares.
#pragma once

enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
