// The editor's own texts in the language of the program ("korvane" domain).
#pragma once
#include <QString>

#include "xlib/x_text.h"

inline QString RichTr(const char* english) { return QString::fromUtf8(x_get_text("korvane", english)); }
