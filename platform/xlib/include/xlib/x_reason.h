// The system's reasons (errno values) and the runtime's own sentences about
// files, in the language of the interface.
//
// The C library's strerror follows LC_MESSAGES, which a host (Qt) sets from
// the environment: an English interface would frame German reasons, and a
// German one would keep English ones where the system has no German
// messages installed. Here the language is the interface's alone: English
// whatever the locale, German from a table of its own when the interface is
// German (x_get_text_set_lang("de")) or a caller asks for German.
#pragma once
#include "xlib/x_export.h"

X_BEGIN_DECLS

// The reason of errno value `err` in the interface's language: "No such
// file or directory", "Datei oder Verzeichnis nicht gefunden". The text
// lives as long as the process.
X_API const char* x_reason(int err);
// The same in `lang`: "de" German, anything else (null too) English.
X_API const char* x_reason_in(int err, const char* lang);

// One of the runtime's English sentences or pieces of sentences about files
// ("it is a FIFO no program writes to", "%s cannot be written: %s") in the
// interface's language; a text the runtime does not say comes back as it
// is. A format keeps its conversions, in the same order.
X_API const char* x_said(const char* english) __attribute__((format_arg(1)));
// The same in `lang` ("de" German, else English); a German text of the
// table asked in English gives its English one, so a reason the runtime
// made in one language can be told in the other.
X_API const char* x_said_in(const char* text, const char* lang) __attribute__((format_arg(1)));
// The English sentences x_said knows, one by one from 0; null past the
// last. For the checks that walk every sentence the runtime can say.
X_API const char* x_said_sentence(int index);

X_END_DECLS
