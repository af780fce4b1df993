// The document: an ordered table of pages kept in one compound file
// (".zdx"), each page in its own stream and loaded when first needed, the
// document stream "Contents" with version, protection and page table, the
// summary information, and the safe save (new streams under temporary
// names, renamed into place, the file itself replaced only after a complete
// write). The frame's page tabs are a model here (texts and selection) that
// the desktop program's child frame shows.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fc/fc_archive.h"
#include "model/maplist.h"
#include "storage/cfb.h"
#include "zd_doc/summary_info.h"
#include "model/model_export.h"

class CDocPage;

// One entry of the page table.
struct PAGEENTRY {
  uint8_t stream = 0;     // "Page <stream>"
  uint8_t value1 = 0;     // kept as read; 0 for a new page
  uint16_t value2 = 0;    // kept as read; 0 for a new page
  std::string name;       // 1 to 128 characters
  CDocPage* page = nullptr;  // null until loaded; owned by the document
};

// Tags of the document stream's records.
enum : uint16_t {
  REC_DOC_VERSION = 9009, REC_DOC_PROTECTION = 311, REC_DOC_WRITER = 312,
  REC_DOC_HEADER113 = 113, REC_DOC_HEADER263 = 263, REC_DOC_HEADER265 = 265, REC_DOC_HEADER280 = 280,
  REC_DOC_PAGEENTRY = 260, REC_DOC_PAGECOUNT = 276
};
constexpr uint16_t kDocumentVersion = 400;
// The reason of the archive exception that a page holding an object of
// another program (an embedded OLE object) raises: such a page is not read,
// and the document says why.
MODEL_API extern const char* const kEmbeddedObjectReason;
constexpr int kMaxPages = 255;

class MODEL_API CZdxDoc {
 public:
  CZdxDoc();
  ~CZdxDoc();
  CZdxDoc(const CZdxDoc&) = delete;
  CZdxDoc& operator=(const CZdxDoc&) = delete;

  // ---- storage states that page-model code reads
  stg::Storage* GetRootStorage() const { return m_root.get(); }
  // Makes `root` the document's storage. Datasets reading streams of the
  // one it replaces follow to `root` when it holds their streams, and take
  // their points into memory otherwise (XY_MoveStorage): no dataset is left
  // reading a storage the document let go. The document's streams are
  // those of `root` from now on: a save into another file takes them from
  // there (a new document's scratch storage, whose streams every dataset
  // made in it names, is such a source).
  void SetRootStorage(stg::StoragePtr root) {
    ReplaceRoot(std::move(root));
    m_source = m_root.get();
  }
  // The storage the loaded pages came from, or that the document's streams
  // were made in; while a save writes another file it differs from the
  // root storage (streams are copied across).
  stg::Storage* GetPreviousStorage() const { return m_source; }
  // The next number of the object counter (10000 and up).
  int32_t NextObjectNumber() { return m_counter++; }
  // The largest number the counter takes from the streams a file holds at
  // open: the numbers above are room for the objects made after it.
  static constexpr int32_t kHighestCountedNumber = 0x7FFFFFFF - (1 << 20);
  int32_t ObjectCounter() const { return m_counter; }
  void SetObjectCounter(int32_t value) { m_counter = value < 10000 ? 10000 : value; }
  // Whether named maps travel inside archives (clipboard, single-page save),
  // and whether the document saves into the file it was loaded from.
  bool InlineMaps() const { return m_inlineMaps || m_singlePageSave; }
  void SetInlineMaps(bool on) { m_inlineMaps = on; }
  bool InlineMapsFlag() const { return m_inlineMaps; }
  bool SavingIntoOwnFile() const { return m_ownFile; }
  void SetSavingIntoOwnFile(bool on) { m_ownFile = on; }

  // The active page (shown in the view), or null.
  CDocPage* GetCurrentPage() const { return m_current; }
  void SetCurrentPage(CDocPage* page) { m_current = page; }
  void SetModifiedFlag(int modified = 1);
  bool IsModified() const { return m_modified; }

  // ---- path and title
  const std::string& GetPathName() const { return m_path; }
  // Sets the path; with `addToRecentList` (and the document visible) the
  // path enters the program's recent-file list.
  void SetPathName(const std::string& path, bool addToRecentList = false);
  // The name questions and messages show: the path, or the title without
  // its marks.
  std::string GetDisplayName() const;
  // The file name Save As proposes for a title: at most 8 characters, cut
  // at the first of " #%;/\", plus ".zdx".
  static std::string ProposeFileName(const std::string& title);
  // The full path (or the given title), " *" while modified, and
  // "  (Write-Proteced)" while write-protected.
  std::string GetTitle() const;
  void SetTitle(const std::string& title);

  // ---- life
  // A new document: a fresh summary (created now, author from
  // Settings/User-Name) and its frame (no page yet).
  bool OnNewDocument();
  // Opens the file: the version told first, then the document stream; the
  // active page is loaded, the others stay unloaded. On failure the reason
  // is shown (message hook) and kept in LastError(); false.
  bool OnOpenDocument(const std::string& path);
  // Saves to `path` (empty: the current file). Writes the changed pages (all
  // pages into another file), the summary, "Contents.2" renamed to
  // "Contents" (the old one kept as "Contents.bak"), then replaces the file
  // whole. The streams objects keep bytes in (points, kept pictures, named
  // maps) that neither the document nor any page names stay out of the
  // file, not out of the document (undo brings them back); the pages not
  // loaded are not loaded for that (their stored form names their
  // streams). A failure leaves the previous file as it was; false.
  bool OnSaveDocument(const std::string& path);
  // Save with a name: `replace` makes the new file the document's file
  // (fresh statistics when the document had a path) and, on success, its
  // path (entering the recent-file list when `addToRecentList` is 1, or -1
  // and the document is visible). An empty path is the current one; with
  // neither, the user is asked as by DoSaveAs.
  bool DoSave(const std::string& path, bool replace, int addToRecentList = -1);
  // Asks for the name through the program's file-name prompt (title 61441
  // when replacing, 61444 for a copy), proposing the current path or a name
  // made from the title, then saves as DoSave; without a prompt, or
  // cancelled, false and nothing written.
  bool DoSaveAs(bool replace, int addToRecentList = -1);
  // Asks "Save changes to <name>?" when the document is modified: Yes
  // saves (asking for a name when it has none), No discards, Cancel (or a
  // failed save) answers false. True when not modified.
  bool SaveModified();
  // May the document's frame close: the question above, asked while the
  // closing flag is set (a save then empties the undo stacks).
  bool CanCloseFrame();
  // The frame is about to close: its views go.
  void PreCloseFrame();
  bool IsClosing() const { return m_closing; }
  void OnCloseDocument();
  // The document leaves its file (script set 19): a non-empty path becomes
  // its path name, an empty one clears it and gives the next default title.
  // The content moves into a temporary compound file, removed when the
  // document lets it go, so the next save writes a whole new file. Marks the
  // document modified; false with LastError when the copy fails.
  bool MoveToTemporaryFile(const std::string& path);
  // The reason of the last failed open or save (the message shown).
  const std::string& LastError() const { return m_lastError; }
  // Whether the last failed open showed its reason already (a box, or a
  // question the user answered); else the caller is the one to say it.
  bool LastErrorShown() const { return m_lastErrorShown; }
  // The file reports name: the path, or while a file opens the one being
  // read, else the title.
  std::string FileForReports() const;
  // Damage met while the file is read, which does not stop the open: the
  // streams whose records did not read (named maps) and the summary
  // information (the document then has a fresh one). Reset by each open.
  void NoteDamagedStream(const std::string& name);
  const std::vector<std::string>& DamagedStreamsRead() const { return m_damagedRead; }
  // The streams a page read names that the file lacks (a dataset's points).
  const std::vector<std::string>& MissingStreamsRead() const { return m_missingRead; }
  // Whether the file showed damage since it opened (a page that does not
  // read, a dataset whose points are missing or short): every save then
  // keeps every stream nothing names, since what names it may be the damage.
  bool DamageFound() const { return m_damageFound; }
  // Whether the open found the page stream `stream` of the table missing or
  // empty, and no save has written that page since.
  bool PageStreamLost(unsigned stream) const { return m_lostPageStreams.count(stream) != 0; }
  bool SummaryDamaged() const { return m_summaryDamaged; }
  // The sentences the open said of pages whose stored forms name the same
  // data streams (a page stream copied over another's): each such pair.
  const std::vector<std::string>& SharedStreamsSaid() const { return m_sharedSaid; }
  // The streams objects keep bytes in that the file held at open and that
  // nothing named then: not the document, nor a page's stored form, nor a
  // page as it was read. Every save writes them as they were read: they may
  // be an earlier program's, or the only copy of damaged data. Complete
  // once every page is read (a page whose stored form this system cannot
  // scan names its streams when it is read).
  std::vector<std::string> StreamsNamedByNothing() const;

  // ---- the document stream (Contents; the plain file for version 202)
  void Serialize(fc::CArchive& ar);
  // The single-page form for the clipboard and embedding: the active page
  // and a page table of one entry.
  void SerializeSinglePage(fc::CArchive& ar);

  // ---- page table (0-based)
  int GetPageCount() const { return int(m_pages.size()); }
  const PAGEENTRY& Entry(int index) const { return *m_pages[size_t(index)]; }
  bool IsValidPageName(const std::string& name) const;
  // Why a page cannot take the name, in the interface's language; empty
  // when it can (IsValidPageName).
  std::string PageNameProblem(const std::string& name) const;
  int GetFreeStreamNumber() const;
  std::string GetNewPageName() const;
  std::unique_ptr<PAGEENTRY> NewPageEntry() const;
  // -1 without a frame, 0 with 255 pages already; else the index of the new
  // entry (appended when asked or when no tab is selected, else after the
  // selected tab).
  int AddPage(std::unique_ptr<PAGEENTRY> entry, bool atEnd);
  // Adds a page object that belongs to no document; the index, or -1.
  int AddPageObject(CDocPage* page, bool atEnd);
  // Loads the page at the index when needed; null on failure (the reason in
  // LastError()).
  CDocPage* LoadPage(int index);
  CDocPage* SelectPage(int index, bool selectTab);
  bool ShowPage(int index);
  CDocPage* FindPage(const std::string& name);
  CDocPage* GetLinkedPage(CDocPage* page);
  int GetPageIndex(const CDocPage* page) const;
  std::string GetPageName(const CDocPage* page) const;
  bool RenamePage(CDocPage* page, const std::string& name);
  bool DeletePage(CDocPage* page);
  void MovePage(int from, int to);
  // Tab texts "%d: %s" (page numbers shown) or "%s".
  void UpdatePageTabs(bool repaint);
  const std::vector<std::string>& TabTexts() const { return m_tabs; }
  int SelectedTab() const { return m_selectedTab; }
  bool HasFrame() const { return m_frame; }
  // Writes the page into memory and reads it back into a new page of the
  // target, added at its position. 1, or 0 with a logged error.
  int CopyPageToDocument(int index, CZdxDoc* target);

  // ---- summary information
  CSummaryInfo& Summary() { return m_summary; }
  // 1, or 0 (traced) when the stream cannot be written.
  int WriteSummaryInfo(stg::Storage& storage);
  // 1, or 0 when the stream cannot be opened (traced) or read; an open
  // says which of these it met (the summary information is damaged, or
  // the file has none).
  int ReadSummaryInfo(stg::Storage& storage);

  // ---- protection
  uint16_t Version() const { return m_version; }
  uint32_t ProtectionFlags() const { return m_protectFlags; }
  bool IsWriteProtected() const { return m_writeProtected; }
  void SetWriteProtected(bool on);
  // Sets (non-empty) or clears the password needed to open; the digest is
  // kept, the text is not.
  void SetPassword(const std::string& password, const std::string& hint);
  void SetOpenWriteProtected(bool on);  // flags bit 1
  // The digest of the password equals the stored one (compared in constant
  // time).
  bool PasswordMatches(const std::string& password) const;
  void ClearProtection();
  void SetProtectionFlags(uint32_t flags, const std::string& hint);
  void SetPasswordDigest(const std::string& password);
  void SetOpenPassword(const std::string& password) { m_openPassword = password; }
  const std::string& PasswordHint() const { return m_hint; }
  uint32_t NextItemNumber() const { return m_nextItem; }

  CMapList& GetMapList() { return m_maps; }
  // The document's script handle (OBJ_DOCUMENT).
  int GetHandle() const { return m_handle; }

  // ---- printing
  // Prints the pages first to last (0-based; a last of 255 or more is the
  // last page) on the printer; a printer name ending in ".pdf" is a PDF
  // file written whole. Shows each page in turn and the page active before
  // at the end. The number of pages printed (0 on failure, with the reason
  // in LastError(); the last-print date is put back then).
  int PrintPages(const std::string& printer, int first, int last);

  // Embedded in a container (its pictures travel inside archives).
  bool IsEmbedded() const { return m_embedded; }
  void SetEmbedded(bool on) { m_embedded = on; }
  // The sector size of files this document writes: 512 or 4096, or 0 for
  // the program's setting.
  int m_sectorSize = 0;
  int SectorSizeForSave() const;

  // Off: failed opens and saves keep their reason in LastError() and show
  // no box (the command line's document: start-up ends and says why on
  // standard error, with nobody there to close a box).
  bool m_showReports = true;
  int m_pageSwitchLock = 0;
  int m_childCursor = 0;  // enumeration of the pages as script children
  bool m_visible = true;
  // Test seam: the save fails at its n-th storage step (0: never).
  static int s_failAtStep;
  // Test seam: called with the number of each storage step of a save
  // before it runs (another program's file can come meanwhile); null: none.
  static void (*s_beforeStep)(int step);

 private:
  void LoadStream(fc::CArchive& ar);
  void LoadOldFormat(fc::CArchive& ar, uint16_t version);
  // Throws the archive exception naming the parts of the file that are not
  // held whole, when there are any besides the summary information (which
  // only marks the summary damaged).
  void RefuseDamagedStreams();
  // Notes the pages whose stream is missing or holds nothing; said (and
  // counted as damage found) by SayPageStreamDamage once the open holds.
  void CheckPageStreams();
  void SayPageStreamDamage();
  std::vector<std::pair<size_t, bool>> m_pageStreamDamage;  // index, missing
  std::set<unsigned> m_lostPageStreams;  // what PageStreamLost answers
  // Reads the summary information of the file being opened, or says that
  // the document opens without it.
  void LoadSummary();
  void StoreStream(fc::CArchive& ar);
  void SavePages(stg::Storage& target);
  void SaveContents(stg::Storage& root);
  void CheckPassword();
  void Fail(const std::string& text);
  void ReportException(const std::exception& e, bool saving);
  void DeletePages();
  bool ReopenRoot();
  // Before a save: the streams objects keep bytes in that the pages not
  // loaded name, read from their stored form by stream number (no page is
  // loaded for it, except one holding records of older files, whose names
  // the stored form does not tell). False when a page's names stay
  // unknown (its stream does not read, or it does not load): the save then
  // keeps every stream.
  bool LearnUnloadedPageStreams(std::map<uint8_t, std::set<std::string>>* names);
  // Whether the stored forms of the pages and of "Contents" name every
  // stream of the file that objects keep bytes in. One they do not name is
  // an orphan of an earlier program, or is named where the scan cannot see
  // it (a damaged page): only reading the pages tells which.
  // The pages whose stored forms name a data stream the file lacks go into
  // `missing`: their reading says which dataset it is, or that the scan's
  // name was none (a name too many does not make the forms untrusted,
  // since the scan finds such names in whole files).
  bool StoredFormsNameEveryStream(std::vector<int>* missing = nullptr);
  // After the pages and "Contents" are written into `target`: every stream
  // objects keep bytes in that the document and its pages name, with the
  // length of the points where a loaded dataset tells it (0: unknown). The
  // loaded pages and the document are read from what the save wrote, the
  // others from `unloaded`. False when a stored form does not read.
  bool NameObjectStreams(stg::Storage& target, const std::map<uint8_t, std::set<std::string>>& unloaded,
                         std::map<std::string, uint64_t>* named);
  // Datasets kept in streams follow the root storage after a save.
  void BindPageData();
  void ReplaceRoot(stg::StoragePtr next);
  void ReleaseTemporaryFile();
  // One storage operation of a save (the test seam may fail it instead).
  stg::Result Step(const std::function<stg::Result()>& op);

  int m_handle = 0;
  stg::StoragePtr m_root;
  stg::Storage* m_source = nullptr;  // the storage the loaded pages came from
  std::string m_path;
  std::string m_title;
  std::vector<std::unique_ptr<PAGEENTRY>> m_pages;
  std::vector<std::string> m_tabs;
  int m_selectedTab = -1;
  bool m_frame = false;
  int32_t m_counter = 10000;
  uint32_t m_nextItem = 1000;
  bool m_inlineMaps = false;
  bool m_ownFile = true;
  // The content lives in a temporary file (set 19), whose name is gone.
  bool m_inTemporary = false;
  bool m_singlePageSave = false;
  CDocPage* m_current = nullptr;
  bool m_modified = false;
  uint16_t m_version = kDocumentVersion;
  bool m_writeProtected = false;
  uint32_t m_protectFlags = 0;
  uint8_t m_digest[16] = {};
  std::string m_hint;
  std::string m_openPassword;
  CSummaryInfo m_summary;
  CMapList m_maps;
  std::string m_lastError;
  bool m_lastErrorShown = false;
  std::string m_reportPath;  // the file named in reports of the running open or save
  bool m_closing = false;
  bool m_embedded = false;
  int m_stepCount = 0;
  bool m_embeddedRefused = false;  // the last page refused holds embedded objects
  std::vector<std::string> m_damagedRead;
  bool m_summaryDamaged = false;
  std::vector<std::string> m_missingRead;
  bool m_damageFound = false;
  // The damage said since the open: each is said once.
  std::set<std::string> m_said;
  void SayDamage(int kind, const char* source, const std::string& text);
  // Says the datasets of a page just read whose points the file lacks.
  void CheckPageData(CDocPage* page, const std::string& pageName);
  // The file's streams are all named by its pages' stored forms (checked at
  // open, kept true by a save that dropped what nothing names): a save may
  // then learn what pages it does not load name from their stored forms.
  // Otherwise it loads them, and keeps every stream if one does not load.
  bool m_storedFormsTrusted = true;
  // The object streams the file held at open, and those the document and
  // its pages named then (StreamsNamedByNothing is the rest): a save drops
  // only a stream that something named at open, or one made since.
  std::set<std::string> m_heldAtOpen, m_namedAtOpen;
  // What a page as read named that its stored form (or the document) had
  // named already: in a damaged file, the only streams a save may drop.
  std::set<std::string> m_readNamedAtOpen;
  // Pages whose stored forms name the same data streams, to be said once
  // the open holds: the two page indices and the streams.
  struct SharedStreams {
    size_t first, second;
    std::vector<std::string> streams;
  };
  std::vector<SharedStreams> m_shared;
  std::vector<std::string> m_sharedSaid;
  void SaySharedStreams();
};
