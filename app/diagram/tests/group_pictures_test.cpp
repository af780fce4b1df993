// Pictures inside groups: stored as placeholder text blocks, reopened as
// pictures from their files, drawn as not found when the file is gone (in
// every storage mode); names that only look like placeholders stay texts.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "blocks/group_block.h"
#include "blocks/group_pictures.h"
#include "blocks/rect_block.h"
#include "blocks/picture_block.h"
#include "diagram/layer.h"
#include "fc/fc_file.h"
#include "model/block_script.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "model/text_block.h"
#include "model/shell_services.h"
#include "zd_doc/zd_doc.h"

namespace fs = std::filesystem;

namespace {

// Together with Reload this makes a round trip in memory: the block writes itself through its own
// NewSerialize and the raw bytes come back.
std::vector<uint8_t> Store(CBlock& b) {
  fc::CMemFile f;
  {
    // The inner scope destroys the archive before Data() is read, so nothing it writes while
    // closing can come too late.
    fc::CArchive ar(&f, fc::CArchive::store);
    b.NewSerialize(ar);
  }
  return f.Data();
}

// The caller gets a new group and gives it up with Release().
CLinkBlock* Reload(const std::vector<uint8_t>& bytes) {
  auto* g = new CLinkBlock();
  fc::CMemFile in(bytes.data(), bytes.size());
  fc::CArchive ar(&in, fc::CArchive::load);
  g->NewSerialize(ar);
  return g;
}

struct GroupPictures : ::testing::Test {
  fs::path dir;
  CZdxDoc doc;
  GroupPictures() {
    kv_register_page_model();
    // mkdtemp replaces the X characters in place, so the template must be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kvgrouppicXXXXXX";
    dir = mkdtemp(tmpl);
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(0x3080F0);
    img.save(QString::fromStdString((dir / "p.png").string()));
    SetLoaderDocument(&doc);
  }
  ~GroupPictures() override {
    // The loader was given the address of doc, a member of this fixture, so it is reset before doc
    // is destroyed.
    SetLoaderDocument(nullptr);
    fs::remove_all(dir);
  }
};

TEST_F(GroupPictures, EveryModeComesBackFromTheFileOrAsNotFound) {
  for (uint16_t mode : {PICTURE_KEPT, PICTURE_LINKED, PICTURE_LINKED_KEPT}) {
    const std::string file = (dir / ("m" + std::to_string(mode) + ".png")).string();
    // Each mode gets its own copy because the pass deletes that file near its end; p.png stays for
    // the next mode.
    fs::copy_file(dir / "p.png", file, fs::copy_options::overwrite_existing);
    auto* pic = new CMetaBlock(&doc);
    pic->m_fileName = file;
    ASSERT_EQ(pic->ReadImage(file, 1, &doc), 1);
    // Set only after the read, so every mode starts from an image loaded in the same way.
    pic->m_mode = mode;
    pic->SetRect(100, -300, 400, -100);
    pic->SetName("logo#1");
    auto* r = new CRectBlock();
    r->SetRect(0, -50, 50, 0);
    auto* g = new CLinkBlock();
    // The picture is added first but expected at back() after the reload, with the rectangle ahead
    // of it.
    g->AddMember(pic);
    g->AddMember(r);
    const std::vector<uint8_t> bytes = Store(*g);
    // With the file: a picture again, with its name, size and rectangle.
    CLinkBlock* back = Reload(bytes);
    ASSERT_EQ(back->m_members.size(), 2u);
    auto* p2 = dynamic_cast<CMetaBlock*>(back->m_members.back());
    ASSERT_NE(p2, nullptr) << "mode " << mode;
    EXPECT_TRUE(p2->HasPicture());
    EXPECT_EQ(p2->m_fileName, file);
    EXPECT_EQ(p2->GetName(), "logo#1");
    EXPECT_EQ(p2->GetRect(), (GdiRectL{100, -300, 400, -100}));
    EXPECT_EQ(p2->m_naturalW, pic->m_naturalW);
    back->Release();
    // Without it: still a picture block, drawn as not found.
    fs::remove(file);
    // The same bytes are read again, so only the missing file makes the difference, even for the
    // KEPT modes.
    back = Reload(bytes);
    p2 = dynamic_cast<CMetaBlock*>(back->m_members.back());
    ASSERT_NE(p2, nullptr);
    EXPECT_FALSE(p2->HasPicture());
    EXPECT_EQ(p2->m_fileName, file);
    back->Release();
    g->Release();
  }
}

TEST_F(GroupPictures, LookalikeNamesStayTexts) {
  // Each name breaks the form in one way: the first has too few fields, the second has an
  // upper-case prefix, the third has x where the second has 1.
  for (const char* name : {"#!picture!#only#two#", "#!PICTURE!#f.png#1#2#n#", "#!picture!#f.png#x#2#n#"}) {
    auto* t = new CTextBlock();
    t->SetName(name);
    auto* g = new CLinkBlock();
    g->AddMember(t);
    CLinkBlock* back = Reload(Store(*g));
    ASSERT_EQ(back->m_members.size(), 1u);
    auto* t2 = dynamic_cast<CTextBlock*>(back->m_members.front());
    ASSERT_NE(t2, nullptr) << name;
    EXPECT_EQ(t2->GetName(), name);
    back->Release();
    g->Release();
  }
  // The prefix alone, without its closing "!#", is refused too.
  EXPECT_FALSE(IsPicturePlaceholderName("#!picture"));
}

}  // namespace
