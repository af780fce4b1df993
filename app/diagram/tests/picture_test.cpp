// Pictures: sniffing, sizing, the stream bytes, the three storage modes
// through save and reopen, kept bytes, search folders, exports, the
// metafile player, frames on the recording device and the style dialogs.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/frame_draw.h"
#include "blocks/metafile_player.h"
#include "blocks/picture_block.h"
#include "blocks/picture_files.h"
#include "blocks/style_objects.h"
#include "diagram/layer.h"
#include "lm_sl/ql_value.h"
#include "blocks/style_dlgs.h"
#include "fc/fc_file.h"
#include "model/block_script.h"
#include "diagram/clipboard.h"
#include "model/item_list.h"
#include "model/doc_page.h"
#include "model/choose_font.h"
#include "model/shell_services.h"
#include "storage/cfb.h"
#include "util/util_profile.h"
#include "obj/objreg.h"
#include "lm_sl/ql_extension.h"
#include "xlib/x_crossing.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace fs = std::filesystem;

namespace {

std::string Encode(const QImage& img, const char* format, int quality = -1) {
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format, quality);
  return std::string(b.constData(), size_t(b.size()));
}

QImage Pattern(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  return img;
}

void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempDir {
  fs::path dir;
  TempDir() {
    char tmpl[] = "/tmp/kvpicXXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir); }
};

// A document in a compound file with a page and a layer.
struct Doc {
  TempDir tmp;
  fs::path file;
  CZdxDoc doc;
  CDocPage page;
  CLayer layer;
  explicit Doc(bool create = true) {
    kv_register_page_model();
    file = tmp.dir / "d.zdx";
    if (create) Open(true);
    page.SetDocument(&doc);
    layer.SetPage(&page);
    doc.SetPathName(file.string());
  }
  ~Doc() {
    // The undo steps hold the layer's list: they go while it lives.
    page.GetUndoStack().Clear();
  }
  void Open(bool fresh) {
    stg::StoragePtr root;
    stg::Result rc = fresh ? stg::create_file(file.string(), stg::STGM_CREATE | stg::STGM_READWRITE |
                                                                 stg::STGM_SHARE_EXCLUSIVE | stg::STGM_TRANSACTED,
                                              512, &root)
                           : stg::open_file(file.string(), stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE |
                                                               stg::STGM_TRANSACTED, &root);
    ASSERT_TRUE(stg::succeeded(rc));
    doc.SetRootStorage(root);
  }
};

std::vector<uint8_t> Store(CBlock& b, CZdxDoc* doc) {
  SetLoaderDocument(doc);
  fc::CMemFile f;
  {
    fc::CArchive ar(&f, fc::CArchive::store);
    b.NewSerialize(ar);
    ar.Close();
  }
  SetLoaderDocument(nullptr);
  return f.Detach();
}

CMetaBlock* Reload(const std::vector<uint8_t>& bytes, CZdxDoc* doc) {
  SetLoaderDocument(doc);
  auto* b = new CMetaBlock();
  fc::CMemFile f(bytes.data(), bytes.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  b->NewSerialize(ar);
  SetLoaderDocument(nullptr);
  return b;
}

TEST(PictureFiles, SniffingByTheFirstTwoBytes) {
  struct Case {
    std::string bytes;
    PictureFormat want;
  } cases[] = {{"\x1f\x8b", PictureFormat::Gzip},          {std::string("\x01\x00", 2), PictureFormat::Metafile},
               {"\xd7\xcd", PictureFormat::Metafile},      {"GI", PictureFormat::Gif},
               {"BM", PictureFormat::Bmp},                 {"\x89P", PictureFormat::Png},
               {"\xff\xd8", PictureFormat::Jpeg},          {"PK", PictureFormat::Unknown},
               {"B", PictureFormat::Unknown}};
  for (const Case& c : cases) EXPECT_EQ(SniffPicture(c.bytes.data(), c.bytes.size()), c.want) << c.bytes;
}

TEST(PictureFiles, StreamBytesOfAThousandBytePicture) {
  Doc d;
  std::string bytes(1000, 'x');
  ASSERT_TRUE(WritePictureStream(*d.doc.GetRootStorage(), 10001, 2, bytes));
  std::string whole;
  ASSERT_TRUE(ReadWholeStream(*d.doc.GetRootStorage(), "Img 10001", &whole));
  const std::string head("\xFF\x2F\x01\xFF\xF4\x03\x34\x12\x00\x00\x02\x00\x00\x00\xE8\x03\x00\x00", 18);
  EXPECT_EQ(whole.substr(0, 18), head);
  EXPECT_EQ(whole.substr(whole.size() - 2), std::string("\x1A\x00", 2));
  EXPECT_EQ(whole.size(), 18u + 1000 + 2);
  int32_t format = 0;
  std::string back;
  ASSERT_TRUE(ReadPictureStream(*d.doc.GetRootStorage(), 10001, &format, &back));
  EXPECT_EQ(back, bytes);
  // A count beyond the bytes the stream holds is refused.
  whole[14] = char(0xFF);
  whole[15] = char(0xFF);
  ASSERT_TRUE(WriteWholeStream(*d.doc.GetRootStorage(), "Img 10002", whole));
  EXPECT_FALSE(ReadPictureStream(*d.doc.GetRootStorage(), 10002, &format, &back));
}

TEST(PictureFiles, SizingOfAHundredByFiftyPng) {
  TempDir t;
  Write(t.dir / "a.png", Encode(Pattern(100, 50), "PNG"));
  CMetaBlock b;
  ASSERT_EQ(b.ReadImage((t.dir / "a.png").string(), 1), 1);
  EXPECT_EQ(b.m_naturalW, 2645);
  EXPECT_EQ(b.m_naturalH, 1322);
  EXPECT_EQ(b.GetRect(), (GdiRectL{100, -232, 364, -100}));
  EXPECT_EQ(b.m_kind, PICTURE_RASTER);
  EXPECT_EQ(b.m_streamFormat, PICTURE_STREAM_PNG);
  // Turned: width and height exchange about the (left, bottom) corner.
  ASSERT_EQ(b.Rotate(1), 1);
  EXPECT_EQ(b.GetRect(), (GdiRectL{100, -364, 232, -100}));
  // A file of another kind leaves the block as it was; a missing one drops
  // the pictures.
  Write(t.dir / "x.txt", "hello");
  EXPECT_EQ(b.ReadImage((t.dir / "x.txt").string(), 1), 0);
  EXPECT_TRUE(b.HasPicture());
  EXPECT_EQ(b.ReadImage((t.dir / "none.png").string(), 1), 0);
  EXPECT_FALSE(b.HasPicture());
  double w, h;
  b.PictureSizeCm(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(PictureFiles, GzipInMemoryWithoutATemporaryFile) {
  TempDir t;
  std::string png = Encode(Pattern(20, 10), "PNG");
  std::string gz;
  {
    // gzip framing by zlib through a file.
    FILE* f = std::fopen((t.dir / "x.gz").c_str(), "wb");
    std::fclose(f);
    gzFile g = gzopen((t.dir / "x.gz").c_str(), "wb");
    gzwrite(g, png.data(), unsigned(png.size()));
    gzclose(g);
  }
  CMetaBlock b;
  ASSERT_EQ(b.ReadImage((t.dir / "x.gz").string(), 1), 1);
  EXPECT_EQ(b.m_kind, PICTURE_RASTER);
  EXPECT_FALSE(fs::exists(t.dir / "x.gz.tmp"));
  std::string cut = ReadAll(t.dir / "x.gz");
  Write(t.dir / "cut.gz", cut.substr(0, cut.size() / 2));
  CMetaBlock c;
  EXPECT_EQ(c.ReadImage((t.dir / "cut.gz").string(), 1), 0);
}

TEST(PictureFiles, SearchFoldersAndDocumentFolder) {
  TempDir t;
  fs::create_directories(t.dir / "pics");
  fs::create_directories(t.dir / "work" / "img");
  Write(t.dir / "picsa.png", "x");
  Write(t.dir / "pics" / "b.png", "x");
  Write(t.dir / "work" / "img" / "c.png", "x");
  Write(t.dir / "work" / "d.png", "x");
  const std::string doc = (t.dir / "work" / "doc.zdx").string();
  std::string out;
  // No separator is added after a search prefix.
  ASSERT_TRUE(FindPictureFileIn(&out, "C:\\x\\a.png", "", {(t.dir / "pics").string()}));
  EXPECT_EQ(out, (t.dir / "picsa.png").string());
  ASSERT_TRUE(FindPictureFileIn(&out, ".\\img\\c.png", doc, {}));
  EXPECT_EQ(out, (t.dir / "work").string() + "/./img/c.png");
  // A relative name is not tried in the current folder.
  EXPECT_FALSE(FindPictureFileIn(&out, "./img/c.png", "", {}));
  // Another folder's name: the file name beside the document.
  ASSERT_TRUE(FindPictureFileIn(&out, "D:\\elsewhere\\d.png", doc, {}));
  EXPECT_EQ(out, (t.dir / "work" / "d.png").string());
  ASSERT_TRUE(FindPictureFileIn(&out, "Q:\\b.png", "", {"/nonexistent/", (t.dir / "pics").string() + "/"}));
  EXPECT_FALSE(FindPictureFileIn(&out, "", doc, {}));

  // The count from the machine-wide scope: 40 and -1 try 16 keys, 0 none.
  struct Case {
    const char* count;
    size_t want;
  } cases[] = {{"40", 16}, {"-1", 16}, {"0", 0}, {"3", 3}};
  for (const Case& c : cases) {
    Write(t.dir / "policy.ini", std::string("[ImageSettings]\nSearchDirCount=") + c.count + "\nSearchDir1=/p/\n");
    util_set_policy_file_for_testing((t.dir / "policy.ini").c_str(), 0);
    std::vector<std::string> dirs = PictureSearchDirs();
    EXPECT_EQ(dirs.size(), c.want) << c.count;
    if (!dirs.empty()) {
      EXPECT_EQ(dirs[0], "/p/");
    }
  }
  util_set_policy_file_for_testing(nullptr, 1);
}

TEST(PictureStorage, ModesThroughSaveAndReopen) {
  for (int mode = 1; mode <= 3; ++mode) {
    Doc d;
    const fs::path img = d.tmp.dir / "p.png";
    Write(img, Encode(Pattern(30, 20), "PNG"));
    auto* b = new CMetaBlock(&d.doc);
    d.layer.AddBlock(b);
    b->m_fileName = img.string();
    b->m_mode = uint16_t(mode);
    ASSERT_EQ(b->ReadImage(b->m_fileName, 1), 1);
    std::vector<uint8_t> stored = Store(*b, &d.doc);
    if (mode != 2) {
      EXPECT_EQ(b->m_streamNumber, 10000);
    }
    ASSERT_TRUE(stg::succeeded(d.doc.GetRootStorage()->commit()));
    d.doc.SetRootStorage(nullptr);
    fs::remove(img);
    d.Open(false);
    CMetaBlock* back = Reload(stored, &d.doc);
    // Kept pictures come back without their file; a linked one does not.
    EXPECT_EQ(back->HasPicture(), mode != 2) << mode;
    EXPECT_EQ(back->GetRect(), b->GetRect());
    if (mode != 2) {
      EXPECT_EQ(back->Raster()->width(), 30);
      EXPECT_EQ(back->m_streamNumber, 10000);
    }
    back->Release();
  }
}

TEST(PictureStorage, RecordOfALinkedPicture) {
  Doc d;
  auto* b = new CMetaBlock(&d.doc);
  d.layer.AddBlock(b);
  b->m_fileName = "a.png";
  b->m_extentX = 0x0102;
  std::vector<uint8_t> bytes = Store(*b, &d.doc);
  // Record 295 (size 28): kind 2 (given to a block without one), extent,
  // mode 2, no inline copy, no stream, 8 zero bytes; then the file name.
  const std::vector<uint8_t> want = {0xFF, 0x27, 0x01, 28, 2, 0, 2, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  auto at = std::search(bytes.begin(), bytes.end(), want.begin(), want.begin() + 4);
  ASSERT_NE(at, bytes.end());
  ASSERT_GE(bytes.end() - at, long(want.size()) + 7);
  EXPECT_EQ(std::vector<uint8_t>(at, at + long(want.size())), want);
  EXPECT_EQ(std::string(at + long(want.size()) + 3, at + long(want.size()) + 8), "a.png");
}

TEST(PictureStorage, InlineCopyAndKeptJpegBytes) {
  Doc d;
  const fs::path img = d.tmp.dir / "p.jpg";
  const std::string jpeg = Encode(Pattern(40, 30), "JPEG", 50);
  Write(img, jpeg);
  auto* b = new CMetaBlock(&d.doc);
  d.layer.AddBlock(b);
  b->m_fileName = img.string();
  b->m_mode = PICTURE_KEPT;
  ASSERT_EQ(b->ReadImage(b->m_fileName, 1), 1);
  // Three saves leave the JPEG bytes as the file had them.
  for (int i = 0; i < 3; ++i) Store(*b, &d.doc);
  int32_t format = 0;
  std::string bytes;
  ASSERT_TRUE(ReadPictureStream(*d.doc.GetRootStorage(), b->m_streamNumber, &format, &bytes));
  EXPECT_EQ(format, PICTURE_STREAM_JPEG);
  EXPECT_EQ(bytes, jpeg);
  // The inline copy travels in the archive; reading it draws a new number.
  d.doc.SetInlineMaps(true);
  std::vector<uint8_t> stored = Store(*b, &d.doc);
  d.doc.SetInlineMaps(false);
  CMetaBlock* back = Reload(stored, &d.doc);
  EXPECT_EQ(back->m_streamNumber, 10001);
  ASSERT_TRUE(back->Raster());
  EXPECT_EQ(back->Raster()->width(), 40);
  EXPECT_EQ(back->m_encoded, jpeg);
  // Extracting writes the stream's bytes; for a BMP the file gets PNG bytes.
  EXPECT_EQ(back->ExtractImageStream(d.doc.GetRootStorage(), back->m_streamNumber, (d.tmp.dir / "out.bin").string()), 1);
  EXPECT_EQ(ReadAll(d.tmp.dir / "out.bin"), jpeg);
  back->Release();
  Write(d.tmp.dir / "q.bmp", Encode(Pattern(8, 8), "BMP"));
  auto* bmp = new CMetaBlock(&d.doc);
  d.layer.AddBlock(bmp);
  bmp->m_fileName = (d.tmp.dir / "q.bmp").string();
  bmp->m_mode = PICTURE_KEPT;
  ASSERT_EQ(bmp->ReadImage(bmp->m_fileName, 1), 1);
  Store(*bmp, &d.doc);
  EXPECT_EQ(bmp->ExtractImageStream(d.doc.GetRootStorage(), bmp->m_streamNumber, (d.tmp.dir / "q.out").string()), 1);
  EXPECT_EQ(ReadAll(d.tmp.dir / "q.out").substr(1, 3), "PNG");
  // A damaged inline length meets the end of the data.
  std::vector<uint8_t> bad = stored;
  for (size_t i = 0; i + 4 < bad.size(); ++i)
    if (bad[i] == 0xFF && bad[i + 1] == 0x2F && bad[i + 2] == 0x01) {
      bad[i - 1] = 0x7F;  // the length's high byte
      break;
    }
  d.doc.SetInlineMaps(false);
  EXPECT_THROW(Reload(bad, &d.doc), fc::CException);
}

TEST(PictureStorage, APastedImageIsKeptInTheDocument) {
  Doc d;
  gdi_ensure_app();
  QGuiApplication::clipboard()->setImage(Pattern(50, 25));
  ASSERT_EQ(PasteFromClipboard(d.layer.GetBlockList(), &d.doc, nullptr, nullptr), 1);
  ASSERT_EQ(d.layer.Blocks().size(), 1u);
  auto* b = dynamic_cast<CMetaBlock*>(d.layer.Blocks()[0]);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->m_mode, PICTURE_KEPT);
  EXPECT_EQ(b->m_kind, PICTURE_RASTER);
  EXPECT_EQ(d.page.GetUndoStack().GetUndoName(), "Create Object");
  Store(*b, &d.doc);
  int32_t format = 0;
  std::string bytes;
  ASSERT_TRUE(ReadPictureStream(*d.doc.GetRootStorage(), 10000, &format, &bytes));
  EXPECT_EQ(format, PICTURE_STREAM_PNG);
}

TEST(PictureExports, BitmapHeaderAndPlaceableChecksum) {
  GdiBitmap bmp;
  bmp.width = 3;
  bmp.height = 2;
  bmp.pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000, 0xFFFFFFFF, 0xFF808080};
  struct Case {
    int request, bits, block, colors;
  } cases[] = {{1, 1, 48, 2}, {3, 4, 104, 16}, {8, 8, 1064, 256}, {16, 24, 40, 0}, {32, 32, 44, 0}};
  for (const Case& c : cases) {
    BitmapInfo info;
    ASSERT_TRUE(AllocBitmapInfo(bmp, c.request, &info));
    EXPECT_EQ(info.biBitCount, c.bits);
    EXPECT_EQ(int(info.BlockSize()) + (c.bits == 32 ? 4 : 0), c.block) << c.request;
    EXPECT_EQ(int(info.biClrUsed), c.colors);
  }
  BitmapInfo info;
  AllocBitmapInfo(bmp, 24, &info);
  EXPECT_EQ(info.biSizeImage, 24u);
  TempDir t;
  ASSERT_TRUE(WriteDIBFile((t.dir / "a.bmp").string(), info, bmp));
  std::string f = ReadAll(t.dir / "a.bmp");
  ASSERT_EQ(f.size(), 14u + 40 + 24);
  EXPECT_EQ(f.substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(f[2]), 78);  // file size
  EXPECT_EQ(uint8_t(f[10]), 54); // offset of the bits
  // The bottom row first, blue-green-red.
  EXPECT_EQ(uint8_t(f[54]), 0x00);
  EXPECT_EQ(uint8_t(f[56]), 0x00);
  QImage back;
  ASSERT_TRUE(back.load(QString::fromStdString((t.dir / "a.bmp").string())));
  EXPECT_EQ(back.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(back.pixel(2, 1) & 0xFFFFFF, 0x808080u);

  std::string h = PlaceableHeader(100, -300, 500, -100);
  ASSERT_EQ(h.size(), 22u);
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= uint16_t(uint8_t(h[2 * i]) | uint8_t(h[2 * i + 1]) << 8);
  EXPECT_EQ(uint16_t(uint8_t(h[20]) | uint8_t(h[21]) << 8), sum);
  EXPECT_EQ(uint16_t(uint8_t(h[8]) | uint8_t(h[9]) << 8), uint16_t(-3000));
}

// A drawing with a red filled square in the middle of 1000 x 1000 units.
void Square(GdiDC& dc) {
  dc.SelectPen(GdiPen{GDI_PS_NULL, 0, 0});
  dc.SelectBrush(GdiBrush{GDI_BS_SOLID, 0x0000FF, 0});
  dc.Rectangle(250, 250, 750, 750);
}

TEST(MetafilePlayer, OwnEmfAndWmfDrawTheSamePicture) {
  TempDir t;
  GdiRecordDC rec(1000, 1000, 254);
  Square(rec);
  ASSERT_TRUE(rec.WriteEmf((t.dir / "a.emf").c_str()));
  std::string emf = ReadAll(t.dir / "a.emf");
  std::string wmf;
  ASSERT_TRUE(RecordingToWmf(rec, &wmf));
  // Add a window so a plain metafile has a frame.
  GdiRecordDC rec2(1000, 1000, 254);
  rec2.SetWindowOrg(0, 0);
  rec2.SetWindowExt(1000, 1000);
  Square(rec2);
  RecordingToWmf(rec2, &wmf);
  EXPECT_EQ(MetafileKindOf(emf), MetafileKind::Emf);
  EXPECT_EQ(MetafileKindOf(wmf), MetafileKind::Wmf);
  EXPECT_EQ(MetafileKindOf("nonsense"), MetafileKind::None);
  int32_t w, h;
  ASSERT_TRUE(MetafileSize(emf, &w, &h));
  EXPECT_NEAR(w, 10000, 20);  // 100 mm at 254 dpi
  for (const std::string* m : {&emf, &wmf}) {
    GdiImageDC img(100, 100);
    ASSERT_TRUE(PlayMetafile(*m, &img, 0, 0, 100, 100));
    EXPECT_EQ(img.GetPixel(50, 50), 0x0000FFu);
    EXPECT_EQ(img.GetPixel(10, 10), 0xFFFFFFu);
    EXPECT_EQ(img.GetPixel(90, 50), 0xFFFFFFu);
  }
  // A frame whose corners lie at the ends of the 32-bit range has no size
  // that fits: refused, not wrapped around.
  const int32_t frames[][4] = {{INT32_MIN, 0, 10000, 10000}, {0, INT32_MIN, 10000, 10000},
                               {-2, 0, INT32_MAX, 100}, {0, 0, 0, 100}};
  for (const auto& f : frames) {
    std::string bad = emf;
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 4; ++i) bad[size_t(24 + 4 * k + i)] = char((uint32_t(f[k]) >> (8 * i)) & 0xFF);
    EXPECT_FALSE(MetafileSize(bad, &w, &h)) << f[0] << " " << f[1] << " " << f[2] << " " << f[3];
  }
  // Cut short: no crash, drawn as far as it goes.
  for (size_t n : {size_t(0), size_t(10), emf.size() / 2}) {
    GdiImageDC img(10, 10);
    PlayMetafile(emf.substr(0, n), &img, 0, 0, 10, 10);
  }
}

TEST(PictureBlock, DrawsNotFoundThenThePictureAndExportsAMetafile) {
  TempDir t;
  Write(t.dir / "r.png", Encode(Pattern(10, 10), "PNG"));
  CMetaBlock b;
  b.m_fileName = (t.dir / "r.png").string();
  b.SetRect(0, -1000, 1000, 0);
  GdiRecordDC rec;
  b.Draw(&rec, 0);
  bool text = false;
  for (const GdiRecord& r : rec.Records()) text |= r.op == GdiOp::ExtTextOut && r.text.rfind("Picture not found: ", 0) == 0;
  EXPECT_TRUE(text);
  ASSERT_EQ(b.ReadImage(b.m_fileName, 0), 1);
  EXPECT_EQ(b.m_kind, PICTURE_NONE);  // without sizing the kind stays
  b.m_kind = PICTURE_RASTER;
  GdiImageDC img(100, 100);
  img.SetMapMode(GDI_MM_LOMETRIC);
  b.Draw(&img, 0);
  EXPECT_NE(img.GetPixel(50, 50), 0xFFFFFFu);
  ASSERT_EQ(b.ExportMetafile((t.dir / "b.wmf").string()), 1);
  std::string wmf = ReadAll(t.dir / "b.wmf");
  EXPECT_EQ(MetafileKindOf(wmf), MetafileKind::Placeable);
  GdiImageDC again(100, 100);
  ASSERT_TRUE(PlayMetafile(wmf, &again, 0, 0, 100, 100));
  EXPECT_NE(again.GetPixel(50, 50), 0xFFFFFFu);
}

// ---- names given to the picture block's and the layer's methods ----------------------

// A name typed in UTF-8 as the script holds it: "ä" is a byte of its own,
// "Ω" and "中" are lost on the way in.
std::string ScriptName(const std::string& utf8) {
  return xtext::to_script(xtext::SystemText::of_utf8(utf8)).bytes();
}

// What the event log was told while a case ran.
struct Said {
  static std::vector<std::string>& lines() {
    static std::vector<std::string> v;
    return v;
  }
  x_log_handler before;
  Said() {
    lines().clear();
    before = x_log_set_handler([](int, const char*, const char* text) { lines().push_back(text ? text : ""); });
  }
  ~Said() { x_log_set_handler(before); }
  // The refusals said, each as it stands.
  static std::vector<std::string> refusals() {
    std::vector<std::string> r;
    for (const std::string& l : lines())
      if (l.find("the name holds a character a script cannot hold") != std::string::npos) r.push_back(l);
    return r;
  }
};

// A method called with one text (or none): its number, or -1 for no number.
double CallText(int handle, int message, int id, const std::string* text) {
  Datum* args = text ? ql_build_params(nullptr, "s", text->c_str()) : nullptr;
  ObjStatus st{0, text ? 1 : 0};
  intptr_t r = 0;
  if (handle) objreg_call(handle, message, id, args, &st, &r);
  else objreg_call_type(OBJ_OLEITEM, OBJ_MSG_CREATE, 0, args, &st, &r);
  double value = message == OBJ_MSG_GET ? -1 : double(r);
  Datum* result = message == OBJ_MSG_GET ? reinterpret_cast<Datum*>(r) : nullptr;
  if (result && (result[1].type == DT_REAL_SCALAR)) value = result[1].u.num;
  if (result && result[1].type == DT_REAL_MATRIX && result[1].u.m.count == 1) value = result[1].u.m.re[1];
  CallInfo ci{0, text ? 1 : 0, result ? 1 : 0, nullptr};
  ql_FreeArgs(args, result, &ci);
  return value;
}

// A picture block made, read, kept and extracted by names with "ä" acts on
// exactly the files named; names that lost "Ω" or "中" are refused, once
// each, naming the function, and no file (not the "?" one lying there) is
// read or written.
TEST(PictureNames, ThePictureBlockActsOnTheFileNamed) {
  Doc d;
  const std::string dir = d.tmp.dir.string();
  Write(d.tmp.dir / "P_\u00E4.png", Encode(Pattern(30, 20), "PNG"));
  Write(d.tmp.dir / "P_?.png", Encode(Pattern(7, 5), "PNG"));
  Said said;
  const std::string a = ScriptName(dir + "/P_\u00E4.png");
  const int h = int(CallText(0, OBJ_MSG_CREATE, 0, &a));
  ASSERT_GT(h, 0);
  auto* b = static_cast<CMetaBlock*>(objreg_lookup(h));
  d.layer.AddBlock(b);
  ASSERT_EQ(CallText(h, OBJ_MSG_SET, 30, nullptr), 1);  // found and read
  ASSERT_TRUE(b->HasPicture());
  EXPECT_EQ(b->Raster()->width(), 30);
  // Kept in the document, then extracted under a name with "ä".
  b->m_mode = PICTURE_KEPT;
  ASSERT_EQ(CallText(h, OBJ_MSG_SET, 30, nullptr), 1);
  const std::string out = ScriptName(dir + "/out_\u00E4.png");
  EXPECT_EQ(CallText(h, OBJ_MSG_SET, 31, &out), 1);
  EXPECT_EQ(ReadAll(d.tmp.dir / "out_\u00E4.png"), ReadAll(d.tmp.dir / "P_\u00E4.png"));
  EXPECT_TRUE(said.refusals().empty());

  const std::string lostOut = ScriptName(dir + "/out_\u03A9.png");
  const std::string lostFile = ScriptName(dir + "/N_\u4E2D_x.png");
  const std::string lostNew = ScriptName(dir + "/P_\u03A9.png");
  EXPECT_EQ(CallText(h, OBJ_MSG_SET, 31, &lostOut), 0);
  EXPECT_EQ(CallText(h, OBJ_MSG_SET, 22, &lostFile), 0);
  EXPECT_EQ(b->m_fileName, a);  // the name stays the one that was given
  EXPECT_EQ(CallText(0, OBJ_MSG_CREATE, 0, &lostNew), 0);
  const std::vector<std::string> want = {"ObjSet: " + dir + "/out_?.png: the name holds a character a script cannot hold",
                                         "ObjSet: " + dir + "/N_?_x.png: the name holds a character a script cannot hold",
                                         "ObjCreate: " + dir + "/P_?.png: the name holds a character a script cannot hold"};
  EXPECT_EQ(said.refusals(), want);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(d.tmp.dir))
    if (e.path().extension() == ".png") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"P_?.png", "P_\u00E4.png", "out_\u00E4.png"}));
  // A name with "ä" given later is taken, and read from the file it names.
  EXPECT_EQ(CallText(h, OBJ_MSG_SET, 22, &a), 1);
  b->m_mode = PICTURE_LINKED;
  EXPECT_EQ(CallText(h, OBJ_MSG_SET, 30, nullptr), 1);
  EXPECT_EQ(b->Raster()->width(), 30);
}

// The layer's get 63 reads the block file a name with "ä" names; a name
// that lost a character is refused, and the block file named with "?" that
// lies there is not read.
TEST(PictureNames, TheLayerReadsTheBlockFileNamed) {
  Doc d;
  const std::string dir = d.tmp.dir.string();
  auto* b = new CMetaBlock(&d.doc);
  d.layer.AddBlock(b);
  b->m_fileName = "a.png";
  const std::vector<uint8_t> bytes = Store(*b, &d.doc);
  const std::string stored(bytes.begin(), bytes.end());
  Write(d.tmp.dir / "B_\u00E4.blk", stored);
  Write(d.tmp.dir / "B_?.blk", stored);
  Said said;
  const std::string good = ScriptName(dir + "/B_\u00E4.blk");
  const double made = CallText(d.layer.GetHandle(), OBJ_MSG_GET, 63, &good);
  EXPECT_GT(made, 0);
  EXPECT_EQ(objreg_get_type(int(made)), OBJ_OLEITEM);
  for (const char* lost : {"/B_\u03A9.blk", "/B_\u4E2D.blk"}) {
    const std::string name = ScriptName(dir + lost);
    EXPECT_EQ(CallText(d.layer.GetHandle(), OBJ_MSG_GET, 63, &name), 0) << lost;
  }
  const std::string refusal = "ObjGet: " + dir + "/B_?.blk: the name holds a character a script cannot hold";
  EXPECT_EQ(said.refusals(), (std::vector<std::string>{refusal, refusal}));
}

TEST(Frames, EachStyleFlagOnTheRecordingDevice) {
  auto count = [](uint32_t flags, GdiDC& dc, GdiOp op) {
    BLOCKSTYLE s;
    s.styleFlags = flags;
    s.cornerSize = 5;
    s.shadowOffset = 3;
    DrawFrameRect(&dc, 0, 0, 0, 500, 300, s);
    int n = 0;
    if (auto* rec = dynamic_cast<GdiRecordDC*>(&dc))
      for (const GdiRecord& r : rec->Records()) n += r.op == op;
    return n;
  };
  {
    GdiRecordDC rec;
    EXPECT_EQ(count(0x02, rec, GdiOp::LineTo), 4);  // four sides
  }
  {
    GdiRecordDC rec;
    EXPECT_EQ(count(0x04, rec, GdiOp::Rectangle), 1);
  }
  {
    GdiRecordDC rec;
    EXPECT_GE(count(0x05, rec, GdiOp::Polygon), 10);  // gradient bands
  }
  {
    GdiRecordDC rec;
    EXPECT_EQ(count(0x12, rec, GdiOp::RoundRect), 1);
  }
  {
    GdiRecordDC rec;
    EXPECT_GE(count(0x08, rec, GdiOp::Polygon), 1);  // the shadow
  }
  {
    // Millimetre grid on a metafile: 49 + 29 lines of 1 mm, of them 4 + 2
    // centimetre lines drawn with the frame pen.
    GdiRecordDC rec;
    EXPECT_EQ(count(0x20, rec, GdiOp::LineTo), 49 - 4 + 29 - 2 + 4 + 2);
  }
  {
    // Own spacing 5 mm by 3 mm: 9 vertical and 9 horizontal main lines.
    GdiRecordDC rec;
    EXPECT_EQ(count(0x40, rec, GdiOp::LineTo), 9 + 9);
  }
  {
    // A spacing of 0 draws no lines in that direction.
    GdiRecordDC rec;
    BLOCKSTYLE s;
    s.styleFlags = 0xC0;
    s.cornerSize = 0;
    s.shadowOffset = 3;
    DrawFrameRect(&rec, 0, 0, 0, 500, 300, s);
    int n = 0;
    for (const GdiRecord& r : rec.Records()) n += r.op == GdiOp::LineTo;
    EXPECT_EQ(n, 9 + 20);  // horizontal only: main and fine lines
  }
  // A polygon with a gradient style is filled plainly in the third colour.
  GdiRecordDC rec;
  BLOCKSTYLE s;
  s.styleFlags = 0x05;
  s.gradientEnd = 0x123456;
  GdiPoint pts[3] = {{0, 0}, {100, 0}, {50, 80}};
  DrawFramePolygon(&rec, 0, pts, 3, s);
  bool third = false;
  for (const GdiRecord& r : rec.Records())
    third |= r.op == GdiOp::SelectBrush && r.args[1] == 0x123456;
  EXPECT_TRUE(third);
}

TEST(StyleDialogs, PenAndFontThroughEditors) {
  kv_register_page_model();
  CLineStyleDlg::SetEditor([](CLineStyleDlg& d) {
    d.m_pen.width = 500;  // held to 100
    d.m_pen.color = 0x00FF00;
    return 1;
  });
  ObjStatus st{0, 1};
  Datum args[2] = {};
  args[1].type = DT_REAL_SCALAR;
  args[1].u.num = 1;
  intptr_t h = 0;
  objreg_call_type(OBJ_PEN, OBJ_MSG_CREATE, 0, args, &st, &h);
  ASSERT_GT(h, 0);
  auto* pen = static_cast<G_LINESTYLE*>(objreg_lookup_typed(int(h), "OBJ_PEN"));
  ASSERT_TRUE(pen);
  EXPECT_EQ(pen->width, 100);
  EXPECT_EQ(pen->color, 0x00FF00u);
  CLineStyleDlg::SetEditor([](CLineStyleDlg&) { return 2; });
  objreg_call_type(OBJ_PEN, OBJ_MSG_CREATE, 0, args, &st, &h);
  EXPECT_EQ(h, -1);
  CLineStyleDlg::SetEditor(nullptr);
  SetChooseFontEditor([](G_TEXTSTYLE& f) {
    f.weight = 700;
    return true;
  });
  args[1].u.num = 0;
  objreg_call_type(OBJ_FONT, OBJ_MSG_CREATE, 0, args, &st, &h);
  auto* font = static_cast<G_TEXTSTYLE*>(objreg_lookup_typed(int(h), "OBJ_FONT"));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->weight, 700);
  SetChooseFontEditor(nullptr);
  objreg_call_type(OBJ_FONT, OBJ_MSG_CREATE, 0, args, &st, &h);
  EXPECT_EQ(h, 0);
}

}  // namespace
