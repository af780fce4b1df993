// The system's reasons and the runtime's sentences about files in the
// interface's language (see the header).
#include "xlib/x_reason.h"

#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "xlib/x_text.h"

namespace {

// Turns errno values and the runtime's fixed sentences into English or German text. An errno asked
// for in German is looked up in a built-in table, then in the C library's German locale, and last
// gets a sentence made from its number; other languages get the library's C-locale text. Sentences
// are matched whole against a table of pairs, from either side, and come back in the language
// asked for. Library texts and made-up ones are copied into a map behind a mutex that is never
// emptied. Results are therefore literals, kept copies or the caller's own pointer, and nobody
// frees them.
struct Reason {
  // Matched by equality in a linear search, so the order of the rows is free, but of two rows with
  // one number only the first would be found. Linux gives some errors two names for one value: the
  // EAGAIN row also answers EWOULDBLOCK, and the EOPNOTSUPP row also answers ENOTSUP.
  int err;
  // Handed out by x_reason_in as this very pointer, without a copy, so it has to point to storage
  // that lasts as long as the process, as a string literal does.
  const char* german;
};

// Every errno value of Linux in the words of the C library's own German
// messages, so that a machine with them and one without say the same.
const Reason kGermanReasons[] = {
    {EPERM, "Die Operation ist nicht erlaubt"},
    {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
    {ESRCH, "Kein passender Prozess gefunden"},
    {EINTR, "Unterbrechung während des Betriebssystemaufrufs"},  // a text, no call made again
    {EIO, "Eingabe-/Ausgabefehler"},
    {ENXIO, "Kein passendes Gerät bzw. keine passende Adresse gefunden"},
    {E2BIG, "Die Argumentliste ist zu lang"},
    {ENOEXEC, "Fehler im Format der Programmdatei"},
    {EBADF, "Ungültiger Dateideskriptor"},
    {ECHILD, "Keine Kind-Prozesse"},
    {EAGAIN, "Die Ressource ist zur Zeit nicht verfügbar"},
    {ENOMEM, "Nicht genügend Hauptspeicher verfügbar"},
    {EACCES, "Keine Berechtigung"},
    {EFAULT, "Ungültige Adresse"},
    {ENOTBLK, "Es ist ein Block-Device notwendig"},
    {EBUSY, "Das Gerät oder die Ressource ist belegt"},
    {EEXIST, "Die Datei existiert bereits"},
    {EXDEV, "Ungültiger Link über Gerätegrenzen hinweg"},
    {ENODEV, "Kein passendes Gerät gefunden"},
    {ENOTDIR, "Ist kein Verzeichnis"},
    {EISDIR, "Ist ein Verzeichnis"},
    {EINVAL, "Das Argument ist ungültig"},
    {ENFILE, "Zu viele offene Dateien im System"},
    {EMFILE, "Zu viele offene Dateien"},
    {ENOTTY, "Unpassender IOCTL (I/O-Control) für das Gerät"},
    {ETXTBSY, "Das Programm kann nicht ausgeführt oder verändert werden (busy)"},
    {EFBIG, "Die Datei ist zu groß"},
    {ENOSPC, "Auf dem Gerät ist kein Speicherplatz mehr verfügbar"},
    {ESPIPE, "Nicht erlaubter Seek"},
    {EROFS, "Das Dateisystem ist nur lesbar"},
    {EMLINK, "Zu viele Links"},
    {EPIPE, "Datenübergabe unterbrochen (broken pipe)"},
    {EDOM, "Das numerische Argument ist außerhalb des Definitionsbereiches"},
    {ERANGE, "Das numerische Ergebnis ist außerhalb des gültigen Bereiches"},
    {EDEADLK, "Verklemmung beim Zugriff auf eine Ressource vermieden"},
    {ENAMETOOLONG, "Der Dateiname ist zu lang"},
    {ENOLCK, "Keine Sperren verfügbar"},
    {ENOSYS, "Die angeforderte Funktion ist nicht implementiert"},
    {ENOTEMPTY, "Das Verzeichnis ist nicht leer"},
    {ELOOP, "Zu viele Ebenen aus symbolischen Links"},
    {ENOMSG, "Keine Nachricht des gewünschten Typs"},
    {EIDRM, "Bezeichner wurde entfernt"},
    {ECHRNG, "Die Kanalnummer ist außerhalb des gültigen Bereiches"},
    {EL2NSYNC, "Level 2 ist nicht synchronisiert"},
    {EL3HLT, "Level 3 angehalten"},
    {EL3RST, "Level 3 zurückgesetzt"},
    {ELNRNG, "Die Link-Nummer ist außerhalb des gültigen Bereiches"},
    {EUNATCH, "Das Protokoll ist nicht verfügbar"},
    {ENOCSI, "Keine »CSI«-Struktur verfügbar"},
    {EL2HLT, "Level 2 angehalten"},
    {EBADE, "Ungültiger Austausch"},
    {EBADR, "Ungültiger Aufruf-Deskriptor"},
    {EXFULL, "Vermittlung ist überfüllt"},
    {ENOANO, "Keine Anode"},
    {EBADRQC, "Ungültiger Aufruf-Code"},
    {EBADSLT, "Ungültiger Slot"},
    {EBFONT, "Ungültiges Font-Dateiformat"},
    {ENOSTR, "Das Gerät ist kein Stream"},
    {ENODATA, "Keine Daten verfügbar"},
    {ETIME, "Der virtuelle Zeitnehmer ist abgelaufen"},
    {ENOSR, "Keine Stream-Ressourcen mehr verfügbar"},
    {ENONET, "Die Maschine ist nicht an das Netzwerk angeschlossen"},
    {ENOPKG, "Das Zusatzpacket ist nicht installiert"},
    {EREMOTE, "Das Objekt ist remote"},
    {ENOLINK, "Der Link wurde beschädigt"},
    {EADV, "Konflikt mit Bekanntmachung"},
    {ESRMNT, "»Srmount«-Fehler"},
    {ECOMM, "Kommunikationsfehler beim Senden"},
    {EPROTO, "Protokollfehler"},
    {EMULTIHOP, "Ein »Multihop« wurde versucht"},
    {EDOTDOT, "RFS-spezifischer Fehler"},
    {EBADMSG, "Ungültige Nachricht"},
    {EOVERFLOW, "Der Wert ist zu groß für den definierten Datentyp"},
    {ENOTUNIQ, "Der Name ist im Netzwerk nicht eindeutig"},
    {EBADFD, "Die Dateizugriffsnummer ist in schlechter Verfassung"},
    {EREMCHG, "Die Adresse der Gegenstelle hat sich geändert"},
    {ELIBACC, "Auf eine benötigte Shared Library kann nicht zugegriffen werden"},
    {ELIBBAD, "Zugriff auf eine fehlerhafte oder defekte Shared Library"},
    {ELIBSCN, "».lib«-Sektion in der »a.out«-Datei ist beschädigt"},
    {ELIBMAX, "Versuch zu viele Shared Libraries einzubinden"},
    {ELIBEXEC, "Eine Shared Library kann nicht direkt ausgeführt werden"},
    {EILSEQ, "Ungültiges oder unvollständiges Multi-Byte- oder Wide-Zeichen"},
    {ERESTART, "Der unterbrochene Betriebssystemaufruf sollte neu gestartet werden"},
    {ESTRPIPE, "Fehler in Stream-Pipe"},
    {EUSERS, "Zu viele Benutzer"},
    {ENOTSOCK, "Socket-Operation an einem nicht-Socket"},
    {EDESTADDRREQ, "Es ist eine Zieladresse notwendig"},
    {EMSGSIZE, "Die Nachricht ist zu lang"},
    {EPROTOTYPE, "Das Protokoll passt nicht zu dem Socket"},
    {ENOPROTOOPT, "Das Protokoll ist nicht verfügbar"},
    {EPROTONOSUPPORT, "Das Protokoll wird nicht unterstützt"},
    {ESOCKTNOSUPPORT, "Socket-Typ wird nicht unterstützt"},
    {EOPNOTSUPP, "Die Operation wird nicht unterstützt"},
    {EPFNOSUPPORT, "Die Protokollfamilie wird nicht unterstützt"},
    {EAFNOSUPPORT, "Die Adressfamilie wird von der Protokollfamilie nicht unterstützt"},
    {EADDRINUSE, "Die Adresse wird bereits verwendet"},
    {EADDRNOTAVAIL, "Die angeforderte Adresse kann nicht zugewiesen werden"},
    {ENETDOWN, "Das Netzwerk ist nicht aktiv"},
    {ENETUNREACH, "Das Netzwerk ist nicht erreichbar"},
    {ENETRESET, "Das Netzwerk hat die Verbindung nach einem Reset verloren"},
    {ECONNABORTED, "Das Programm verursachte den Abbruch der Verbindung"},
    {ECONNRESET, "Die Verbindung wurde vom Kommunikationspartner zurückgesetzt"},
    {ENOBUFS, "Kein Hauptspeicher für den Puffer verfügbar"},
    {EISCONN, "Der Socket ist bereits verbunden"},
    {ENOTCONN, "Der Socket ist nicht verbunden"},
    {ESHUTDOWN, "Ein Senden nach dem Beenden des Sockets ist nicht möglich"},
    {ETOOMANYREFS, "Zu viele Referenzen: Verbinden (splice) nicht möglich"},
    {ETIMEDOUT, "Die Wartezeit für die Verbindung ist abgelaufen"},
    {ECONNREFUSED, "Verbindungsaufbau abgelehnt"},
    {EHOSTDOWN, "Der Rechner ist nicht aktiv"},
    {EHOSTUNREACH, "Keine Route zum Zielrechner"},
    {EALREADY, "Die Operation wird bereits ausgeführt"},
    {EINPROGRESS, "Die Operation ist jetzt in Bearbeitung"},
    {ESTALE, "Veraltete Dateizugriffsnummer (file handle)"},
    {EUCLEAN, "Die Struktur muss bereinigt werden"},
    {ENOTNAM, "Keine XENIX »named type« Datei"},
    {ENAVAIL, "Keine XENIX-Semaphoren verfügbar"},
    {EISNAM, "Ist eine »named type file«"},
    {EREMOTEIO, "Ein-/Ausgabefehler der Gegenstelle (remote)"},
    {EDQUOT, "Der zugewiesene Plattenplatz (Quota) ist überschritten"},
    {ENOMEDIUM, "Kein Medium gefunden"},
    {EMEDIUMTYPE, "Falscher Medien-Typ"},
    {ECANCELED, "Die Operation wird abgebrochen"},
    {ENOKEY, "Der notwendige Schlüssel ist nicht verfügbar"},
    {EKEYEXPIRED, "Der Schlüssel ist nicht mehr gültig"},
    {EKEYREVOKED, "Der Schlüssel wurde widerrufen"},
    {EKEYREJECTED, "Der Schlüssel wurde vom Dienst zurückgewiesen"},
    {EOWNERDEAD, "Der Eigentümer-Prozess wurde beendet"},
    {ENOTRECOVERABLE, "Der Status ist nicht wiederherstellbar"},
    {ERFKILL, "Die Operation ist nicht möglich wegen RF-kill"},
    {EHWPOISON, "Die Speicherseite hat einen Hardware-Fehler"},
};

// The runtime's sentences about files and their German. Pieces that are
// joined (" is no regular file: " after a name) are translated as pieces.
const char* const kGermanSaid[][2] = {
    {"it is a folder, not a file", "es ist ein Ordner, keine Datei"},
    {"it is a FIFO, not a regular file", "es ist ein FIFO, keine reguläre Datei"},
    {"it is a character device, not a regular file", "es ist ein zeichenorientiertes Gerät, keine reguläre Datei"},
    {"it is a block device, not a regular file", "es ist ein blockorientiertes Gerät, keine reguläre Datei"},
    {"it is a socket, not a regular file", "es ist ein Socket, keine reguläre Datei"},
    {"it is not a regular file", "es ist keine reguläre Datei"},
    {"it is a FIFO no program writes to", "es ist ein FIFO, in das kein Programm schreibt"},
    {"it is a folder", "es ist ein Ordner"},
    {"it is a FIFO", "es ist ein FIFO"},
    {"it is a character device", "es ist ein zeichenorientiertes Gerät"},
    {"it is a block device", "es ist ein blockorientiertes Gerät"},
    {"it is a socket", "es ist ein Socket"},
    {"it is no file of data", "es ist keine Datei mit Daten"},
    {" is no regular file: ", " ist keine reguläre Datei: "},
    {", and is left as it is", ", und bleibt unverändert"},
    {"it is read-only", "sie ist schreibgeschützt"},
    {"the folder %s is sticky and the file belongs to another user: only its owner may replace it",
     "der Ordner %s ist geschützt (sticky) und die Datei gehört einem anderen Benutzer: nur ihr Eigentümer darf sie "
     "ersetzen"},
    {"%s cannot be written: %s", "%s kann nicht geschrieben werden: %s"},
    {"%s cannot be read: %s", "%s kann nicht gelesen werden: %s"},
    {"the registry file %s cannot be read: %s", "die Registrierungsdatei %s kann nicht gelesen werden: %s"},
    {"the registry file %s is not a .reg file", "die Registrierungsdatei %s ist keine .reg-Datei"},
    {"%s: no registry root is connected (RegConnect first)",
     "%s: keine Registrierungswurzel ist verbunden (zuerst RegConnect)"},
    {"%s exists and is left as it is", "%s ist vorhanden und bleibt unverändert"},
    {"cannot write %s: %s", "%s kann nicht geschrieben werden: %s"},
    {"%s: the folder %s cannot take a new file: %s", "%s: der Ordner %s kann keine neue Datei aufnehmen: %s"},
    // Documents that do not open ("%1": the file), said alike by the
    // desktop, scripts and the tools.
    {"%1 is not a Korvane document.", "%1 ist kein Korvane-Dokument."},
    {"%1: unexpected file format; the file is damaged or not a document.",
     "%1: unerwartetes Dateiformat; die Datei ist beschädigt oder kein Dokument."},
    // Texts that lost a character on their way into a script, and names
    // refused for it.
    {"line %s: ", "Zeile %s: "},
    {"'%s' cannot be held in a script's text; it is read as '?'",
     "'%s' kann ein Skripttext nicht halten; es wird als '?' gelesen"},
    {"%s: the name holds a character a script cannot hold",
     "%s: der Name enthält ein Zeichen, das ein Skript nicht halten kann"},
    {"the end-of-file mark (byte 26) ends the text; the rest of the file is not read",
     "die Dateiendemarke (Byte 26) beendet den Text; der Rest der Datei wird nicht gelesen"},
    {"'%s' cannot be held in a script's text; it is not typed",
     "'%s' kann ein Skripttext nicht halten; es wird nicht eingegeben"},
    {"FS_GetFileSystemList: %s cannot be held in a script's text and is left out",
     "FS_GetFileSystemList: %s kann ein Skripttext nicht halten; es wird ausgelassen"},
    {"FS_GetFileSystemList: %s cannot be held in a script's text and are left out",
     "FS_GetFileSystemList: %s kann ein Skripttext nicht halten; sie werden ausgelassen"},
    {"FindFiles: %s: %s cannot be held in a script's text and is left out",
     "FindFiles: %s: %s kann ein Skripttext nicht halten; es wird ausgelassen"},
    {"FindFiles: %s: %s cannot be held in a script's text and are left out",
     "FindFiles: %s: %s kann ein Skripttext nicht halten; sie werden ausgelassen"},
    {"%s: the name of number %d cannot be held in a script's text (it would read \"%s\"); answered \"\"",
     "%s: den Namen Nummer %d kann ein Skripttext nicht halten (er hieße \"%s\"); die Antwort ist \"\""},
    {"a page name has 1 to 128 characters", "ein Seitenname hat 1 bis 128 Zeichen"},
    {"a page name cannot be enclosed in \"[\" and \"]\"",
     "ein Seitenname kann nicht in \"[\" und \"]\" eingeschlossen sein"},
    {"the name holds \"%c\", which a page name cannot hold (none of * / : ? \\)",
     "der Name enthält \"%c\", das ein Seitenname nicht enthalten kann (keines von * / : ? \\)"},
    {"a page of the document already has that name", "eine Seite des Dokuments hat diesen Namen schon"},
    {"a page takes a name in a document", "eine Seite bekommt einen Namen in einem Dokument"},
    {"a document is named by its file; set 18 saves it under another name",
     "ein Dokument heißt nach seiner Datei; Set 18 speichert es unter einem anderen Namen"},
    {"the text holds \"%s\", which the stored form puts between its texts",
     "der Text enthält \"%s\", das die gespeicherte Form zwischen ihre Texte setzt"},
    // A table set refused for an index past its list.
    {"the pen %s lies outside the table's pens (0 to %d)",
     "der Stift %s liegt außerhalb der Stifte der Tabelle (0 bis %d)"},
    {"the format number %s lies outside the table's formats (0 to %d)",
     "die Formatnummer %s liegt außerhalb der Formate der Tabelle (0 bis %d)"},
    {"the font index %s lies outside the table's fonts (0 to %d)",
     "der Schriftindex %s liegt außerhalb der Schriften der Tabelle (0 bis %d)"},
    {"the brush index %s lies outside the table's brushes (0 to %d)",
     "der Pinselindex %s liegt außerhalb der Pinsel der Tabelle (0 bis %d)"},
    // The event log's reports of the runtime and the program.
    {"%s.qm is not in %s: Qt's standard dialogs stay English",
     "%s.qm liegt nicht in %s: die Standarddialoge von Qt bleiben englisch"},
    {"%s: %s is no UTF-8 text: each byte that is none is read as '?' and names no file",
     "%s: %s ist kein UTF-8-Text: jedes Byte, das keines ist, wird als '?' gelesen und benennt keine Datei"},
    {"%s: the points past the dataset's stay in the file",
     "%s: die Punkte hinter denen des Datensatzes bleiben in der Datei"},
    {"Data: the points of a dataset cannot be written to the document's storage",
     "Daten: die Punkte eines Datensatzes können nicht in den Speicher des Dokuments geschrieben werden"},
    {"nc_create: %s was never closed (nc_close); it is closed and written at the script's end",
     "nc_create: %s wurde nie geschlossen (nc_close); die Datei wird am Ende des Skripts geschlossen und geschrieben"},
    {"%s: %s cannot be written: %s",
     "%s: %s kann nicht geschrieben werden: %s"},
    {"%s: %s is left as it was: the write was stopped",
     "%s: %s bleibt, wie es war: das Schreiben wurde abgebrochen"},
    {"%s: %s is not replaced",
     "%s: %s wird nicht ersetzt"},
    {"%s: not converted to %s: %s",
     "%s: nicht nach %s umgewandelt: %s"},
    {"%s: the drawing reaches %.1f m beyond its diagrams; the picture shows 30 cm around them",
     "%s: die Zeichnung reicht %.1f m über ihre Diagramme hinaus; das Bild zeigt 30 cm um sie herum"},
    {"%s: the points an undo step may bring back are lost",
     "%s: die Punkte, die ein Rückgängig-Schritt zurückbringen könnte, sind verloren"},
    {"CreateStream failed",
     "CreateStream ist fehlgeschlagen"},
    {"ExcelWrite: %s cannot be written: %s",
     "ExcelWrite: %s kann nicht geschrieben werden: %s"},
    {"ExcelWrite: %s cannot be written: a sheet holds at most 16,384 rows and 255 columns, not %d x %d",
     "ExcelWrite: %s kann nicht geschrieben werden: ein Blatt fasst höchstens 16.384 Zeilen und 255 Spalten, nicht %d x %d"},
    {"ExcelWrite: %s cannot be written: the types are %d x %d, the data %d x %d",
     "ExcelWrite: %s kann nicht geschrieben werden: die Typen sind %d x %d, die Daten %d x %d"},
    {"No change notifications: %s",
     "Keine Änderungsmeldungen: %s"},
    {"OpenStream failed",
     "OpenStream ist fehlgeschlagen"},
    {"Page %u: %s",
     "Seite %u: %s"},
    {"Print: %s was not printed: %s",
     "Drucken: %s wurde nicht gedruckt: %s"},
    {"Profile section \"%s\": \"nStrings\" = %d is refused: the section holds %d other %s; %d %s read",
     "Profilabschnitt \"%s\": \"nStrings\" = %d wird abgelehnt: der Abschnitt enthält %d andere %s; %d %s gelesen"},
    {"System-Error (m_lOsError): %llx",
     "Systemfehler (m_lOsError): %llx"},
    {"The folder %s cannot be watched.",
     "Der Ordner %s kann nicht überwacht werden."},
    {"The folder %s cannot be watched: %s",
     "Der Ordner %s kann nicht überwacht werden: %s"},
    {"WriteProfileInt: the settings cannot be written: %s",
     "WriteProfileInt: die Einstellungen können nicht geschrieben werden: %s"},
    {"WriteProfileString: the settings cannot be written: %s",
     "WriteProfileString: die Einstellungen können nicht geschrieben werden: %s"},
    {"WriteToStream failed",
     "WriteToStream ist fehlgeschlagen"},
    {"XYZ-Dataset: the interpolation stopped at a fault (not enough memory, or results beyond the number range)",
     "XYZ-Datensatz: die Interpolation brach an einem Fehler ab (zu wenig Speicher, oder Ergebnisse außerhalb des Zahlenbereichs)"},
    {"XYZ-Dataset: the interpolation stopped: not enough memory",
     "XYZ-Datensatz: die Interpolation brach ab: nicht genügend Speicher"},
    {"cannot print to %s: no printer of that name",
     "auf %s kann nicht gedruckt werden: es gibt keinen Drucker dieses Namens"},
    {"cannot print: %s",
     "Drucken nicht möglich: %s"},
    {"cannot write %s",
     "%s kann nicht geschrieben werden"},
    {"cannot write: the path is empty",
     "Schreiben nicht möglich: der Pfad ist leer"},
    {"key",
     "Schlüssel"},
    {"keys",
     "Schlüssel"},
    {"format is",
     "Format wird"},
    {"formats are",
     "Formate werden"},
    {"nc_create: %s cannot be written: %s",
     "nc_create: %s kann nicht geschrieben werden: %s"},
    {"nc_create: %s was never closed (nc_close) and is dropped: the script stopped on an error at line %d while it was open",
     "nc_create: %s wurde nie geschlossen (nc_close) und wird verworfen: das Skript brach an einem Fehler in Zeile %d ab, während die Datei offen war"},
    {"nc_create: %s was never closed (nc_close) and is dropped: the script stopped on an error while it was open",
     "nc_create: %s wurde nie geschlossen (nc_close) und wird verworfen: das Skript brach an einem Fehler ab, während die Datei offen war"},
    {"nc_create: %s was never closed (nc_close) and is not replaced: %s",
     "nc_create: %s wurde nie geschlossen (nc_close) und wird nicht ersetzt: %s"},
    {"nc_create: %s was never closed (nc_close)",
     "nc_create: %s wurde nie geschlossen (nc_close)"},
    {"page %d asked for, and the document has %d page",
     "Seite %d verlangt, und das Dokument hat %d Seite"},
    {"page %d asked for, and the document has %d pages",
     "Seite %d verlangt, und das Dokument hat %d Seiten"},
    {"pages %d to %d asked for, and the document has %d page",
     "Seiten %d bis %d verlangt, und das Dokument hat %d Seite"},
    {"pages %d to %d asked for, and the document has %d pages",
     "Seiten %d bis %d verlangt, und das Dokument hat %d Seiten"},
    {"savevnlib: %s: no script function comes from a source named \"%s\"",
     "savevnlib: %s: keine Skriptfunktion stammt aus einer Quelle namens \"%s\""},
    {"savevnlib: %s: source name %d of the list is missing",
     "savevnlib: %s: der Quellname %d der Liste fehlt"},
    {"the kept picture in stream \"%s\" is damaged",
     "das gespeicherte Bild im Stream \"%s\" ist beschädigt"},
    {"the kept picture in stream \"%s\" of %s is damaged",
     "das gespeicherte Bild im Stream \"%s\" von %s ist beschädigt"},
    {"the page has nothing to draw, or the file was refused",
     "die Seite hat nichts zu zeichnen, oder die Datei wurde abgelehnt"},
    {"the print job could not start on \"%s\"",
     "der Druckauftrag konnte auf \"%s\" nicht starten"},
    {"the print job could not start on the printer",
     "der Druckauftrag konnte auf dem Drucker nicht starten"},
    {"the page's data end early", "die Daten der Seite enden zu früh"},
    {"unexpected format (%s)", "unerwartetes Format (%s)"},
    {"page \"%s\": %s", "Seite \"%s\": %s"},
    {"page \"%s\": the dataset \"%s\" holds none of its %d points: the file has no stream \"%s\"",
     "Seite \"%s\": der Datensatz \"%s\" enthält keinen seiner %d Punkte: die Datei hat keinen Datenstrom \"%s\""},
    {"page \"%s\": the dataset \"%s\" holds %d of its %d points: its stream \"%s\" ends early",
     "Seite \"%s\": der Datensatz \"%s\" enthält %d seiner %d Punkte: sein Datenstrom \"%s\" endet zu früh"},
    {"page \"%s\": its stream \"%s\" is missing",
     "Seite \"%s\": ihr Datenstrom \"%s\" fehlt"},
    {"page \"%s\": its stream \"%s\" holds nothing",
     "Seite \"%s\": ihr Datenstrom \"%s\" enthält nichts"},
    {"pages \"%s\" and \"%s\" name the same data streams: %s",
     "die Seiten \"%s\" und \"%s\" nennen dieselben Datenströme: %s"},
    {"damaged stream %s", "beschädigter Datenstrom %s"},
    {"damaged streams %s", "beschädigte Datenströme %s"},
    {"missing stream %s", "fehlender Datenstrom %s"},
    {"missing streams %s", "fehlende Datenströme %s"},
    {"damaged summary information", "beschädigte Dateiinformationen"},
    {"%d stream no page names: %s", "%d Datenstrom, den keine Seite nennt: %s"},
    {"%d streams no page names: %s", "%d Datenströme, die keine Seite nennt: %s"},
    {nullptr, nullptr},
};

// Only the exact code "de" counts: "de_DE", "DE" and "de-AT" are all false, and the callers then
// answer in English. A null language is false too, and it has to be tested first because strcmp
// must not be given null.
bool german(const char* lang) { return lang && std::strcmp(lang, "de") == 0; }

// A text of the C library kept for the rest of the process: the library's
// text of an unknown value lives only until its next such answer.
const char* kept(int err, bool de, const char* text) {
  // Guards the search and the insertion as one step, since a std::map must not be read while
  // another thread inserts. The lock ends with the call although the caller goes on reading the
  // returned text; that holds because an entry is never changed or erased once it is in.
  static std::mutex lock;
  // The flag is part of the key because one errno can have both an English and a German text. A
  // map's nodes stay where they are when others are added, so the c_str() pointers given out
  // earlier remain valid; in a vector, short strings would move with their objects. Being
  // allocated with new and not deleted, the map can still be used by destructors that run at exit.
  // It grows by one entry for each distinct pair asked for.
  static auto* texts = new std::map<std::pair<int, bool>, std::string>;  // lives to the end
  // Held until the return expression is finished, so the copy of the text, the insertion and the
  // reading of the stored pointer all happen under it.
  std::lock_guard<std::mutex> g(lock);
  // emplace leaves an existing entry alone, so the first text stored for a key stays and later
  // calls get the same pointer, whatever text they bring. Overwriting instead could free
  // characters that an earlier caller still reads. Null becomes an empty string because a
  // std::string must not be built from null.
  return texts->emplace(std::make_pair(err, de), text ? text : "").first->second.c_str();
}

// The wording does not follow the locale the process has set, so an English answer reads the same
// on a German system. Any number is accepted; glibc words one it does not know as "Unknown error
// 9999". german_library_reason also uses this text as its measure of what counts as untranslated.
const char* english_reason(int err) {
  // Made once: the C locale's messages are the library's own English texts.
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  // A null locale must not reach strerror_l, so if newlocale failed, plain strerror answers
  // instead, and that follows the process's current locale. Either way the text is filed under the
  // English key.
  return kept(err, false, c ? strerror_l(err, c) : std::strerror(err));
}

// The C library's German text of `err`, or null when the system has none.
const char* german_library_reason(int err) {
  // Only the message category is taken from the German locale; with a null base the other
  // categories are those of the C locale. The attempt is made once, on the first call, and its
  // outcome stays, failure included: a locale installed while the process runs is noticed only
  // after a restart.
  static locale_t de = newlocale(LC_MESSAGES_MASK, "de_DE.UTF-8", nullptr);
  // No such locale on this machine. Null sends x_reason_in on to its own numbered sentence, and it
  // also keeps a null locale away from strerror_l below.
  if (!de) return nullptr;
  // Fetched before the German text is asked for, and already a copy of its own. For an unknown
  // number the library may reuse one buffer, so two raw pointers could end up at the same
  // characters and compare equal whatever the languages.
  const std::string english = english_reason(err);
  // Copied at once for the same reason: the comparison and the call of kept below work on
  // characters that no later library call can change.
  const std::string text = strerror_l(err, de);
  // Equal texts mean that the locale exists but its message catalogue has no translation, in which
  // case the library falls back to English. The comparison has to come before kept: an English
  // text stored under the German key would stay there, and the "Unbekannter Fehler" sentence that
  // x_reason_in files under the same key would never be seen.
  return text == english ? nullptr : kept(err, true, text.c_str());
}

}  // namespace

// Takes the error as an argument and does not read errno, so the caller has to save errno before
// making other calls; the work done here may change it as well. For ENOENT the language "de" gives
// "Datei oder Verzeichnis nicht gefunden", while "en", "fr" or null gives the library's "No such
// file or directory". The answer is never null.
const char* x_reason_in(int err, const char* lang) {
  // Every language but German leaves here, so one without texts of its own gets English and no
  // sign of failure. A further language would need its branch ahead of this line.
  if (!german(lang)) return english_reason(err);
  // Asked ahead of the library, so a number with a row reads the same whether or not the system
  // has a German locale. A hit returns a literal and needs neither the lock nor an allocation. The
  // value 0 has no row and goes on to the fallbacks.
  for (const Reason& r : kGermanReasons)
    if (r.err == err) return r.german;
  // A value the table lacks: the system's German when it has one.
  if (const char* system = german_library_reason(err)) return system;
  // Reached when both the table and the library have nothing: 9999 then becomes "Unbekannter
  // Fehler 9999". The joined string is a temporary that dies at the end of this statement, so
  // returning its c_str() directly would leave a dangling pointer; kept copies it first. The key
  // is free at this point, because german_library_reason stores nothing when it returns null.
  return kept(err, true, ("Unbekannter Fehler " + std::to_string(err)).c_str());
}

// The language is asked for on each call, so a change of it shows in the next answer, while
// pointers fetched earlier keep their old wording.
const char* x_reason(int err) { return x_reason_in(err, x_get_text_get_lang()); }

// The whole text has to match, placeholders included, so a format is translated before it is
// filled in: "cannot write %s" is found, "cannot write /tmp/a" is not. When the result then serves
// as a printf format, both sides of a row need the same conversions in the same order, or the
// arguments would be read as the wrong types. A joined sentence has to be passed piece by piece,
// just as the table holds it.
const char* x_said_in(const char* text, const char* lang) {
  // Null gives an empty string, so the result can go straight to a printing call: this function
  // never returns null. It also keeps null away from strcmp in the loop.
  if (!text) return "";
  // Picks the column to answer from, whichever column matches. Any language other than "de" means
  // the English one, so a German sentence passed with "fr" comes back in English.
  const bool de = german(lang);
  // p points to a pair, so ++p moves on by one row, and the walk stops at the row of nulls before
  // strcmp could read it; new rows belong above that one. The first match wins, which matters
  // where two English texts share one German: "%s cannot be written: %s" and "cannot write %s: %s"
  // do, and the German of both leads back to the former, which stands higher.
  for (const auto* p = kGermanSaid; (*p)[0]; ++p) {
    // The usual case, an English sentence from the code: "it is a FIFO" gives "es ist ein FIFO"
    // for German. For other languages the answer is the table's own literal and not the pointer
    // passed in, so on a match it outlives the caller's buffer.
    if (std::strcmp((*p)[0], text) == 0) return de ? (*p)[1] : (*p)[0];
    // A sentence that is already German: with "de" it comes back unchanged, so translating twice
    // does no harm, and with another language it is turned back, "es ist ein Ordner" into "it is a
    // folder". The way back can lose a distinction: "Schlüssel" stands for both "key" and "keys"
    // and always returns as "key".
    if (std::strcmp((*p)[1], text) == 0) return de ? (*p)[1] : (*p)[0];
  }
  // A text without a row comes back as the same pointer, so it lives only as long as the caller's
  // own string and has to be copied if it is kept longer. Nothing reports the gap: a sentence
  // missing from the table simply appears in English in a German interface.
  return text;
}

// In spite of the parameter's name, a German sentence is accepted too, and null gives an empty
// string. With German set, "it is read-only" becomes "sie ist schreibgeschützt".
const char* x_said(const char* english) { return x_said_in(english, x_get_text_get_lang()); }

// Lets a caller walk through the English sentences without knowing how many there are: count up
// from 0 until null comes back. Index 0 is "it is a folder, not a file". The index is merely the
// row's place in the table and shifts when a row is put in above it, so it is no lasting name for
// a sentence. Each call counts from the top again.
const char* x_said_sentence(int index) {
  // Without this test a negative index would be counted further down and never meet zero on the
  // way, and for the lowest int the first decrement would already overflow, which is undefined for
  // signed numbers.
  if (index < 0) return nullptr;
  // The index is compared first and lowered afterwards. With 2, the rows see 2, 1 and 0, so the
  // third row answers: "it is a character device, not a regular file". The closing row of nulls
  // ends the loop and is never counted as a sentence.
  for (const auto* p = kGermanSaid; (*p)[0]; ++p)
    if (index-- == 0) return (*p)[0];
  // The index lies past the last sentence. This null is the end mark for a caller that counts
  // upwards, so it must not be replaced by an empty string.
  return nullptr;
}
