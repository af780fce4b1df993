// kvdata xyz: XYZ datasets in compound files from the command line (grid,
// info, z, isoline).
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvdata_commands.h"
#include "kvdata_text.h"
#include "kvdata_xyz_plot.h"
#include "lm_data/xyz.h"
#include "storage/cfb.h"
#include "xlib/x_mem.h"
#include "xyz_dataset.h"

namespace {

// Builds XYZ datasets from text files, stores them in compound files and answers questions about
// stored ones. KvdataXyz picks the subcommand: grid runs ReadRows, MakeScattered or MakeMatrix,
// the configuration calls, XYZ_Update and Store, while the reading commands begin with Load.
// Helpers that can fail hand back an error text, where empty means success, and the command turns
// it into a message and exit code 1; wrong arguments give the usage text and 2. Whoever gets a
// dataset handle destroys it before returning. Input arrays for the library are 1-based with a
// filler in slot 0.
const char kUsage[] =
    "usage: kvdata xyz grid IN.txt OUT.zdx [--matrix] [--method linear|akima|tps] [--size NX,NY]\n"
    "                       [--levels A,B,...] [--hull 0..5] [--user-hull X,Y;X,Y;...]\n"
    "       kvdata xyz info FILE.zdx\n"
    "       kvdata xyz z FILE.zdx X Y\n"
    "       kvdata xyz isoline FILE.zdx LEVEL LINE\n"
    "       kvdata xyz plot FILE.zdx OUT.png|pdf|svg [--bands] [--scatter markers|bubbles|classes|class-bubbles]\n"
    "                       [--labels z,index] [--extremes] [--triangles] [--3d 0..7 --view ELEV,ROT]\n";
// Store and Load both use this name, so a change here makes files written earlier unreadable.
const char kStream[] = "Dataset 1";

int Fail(const std::string& m) {
  std::fprintf(stderr, "kvdata xyz: %s\n", m.c_str());
  return 1;
}
// KvdataXyz also recognises this 2 when the plot command returns it.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Turns down infinities and NaN on top of malformed text. Matrix z values bypass it because NaN is
// allowed there.
bool Number(const std::string& s, double* v) { return kvdata::whole_number(s, v) && std::isfinite(*v); }

// Empty fields are kept: "40," gives "40" and "", so callers that count fields notice the stray
// separator. An empty string gives one empty field.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// Lines of numbers (and an optional code letter at the end of xyz lines).
bool ReadRows(const char* path, std::vector<std::vector<std::string>>* rows, std::string* err) {
  // A pipe a program writes to is read as it comes (kvdata_text.h).
  std::string text, why;
  if (!kvdata::read_input_text(path, &text, &why)) {
    *err = !why.empty() ? why : std::string("cannot open ") + path;
    return false;
  }
  std::istringstream in(text);
  std::string line;
  for (bool first = true; std::getline(in, line); first = false) {
    if (first) kvdata::skip_byte_order_mark(&line);
    std::istringstream ss(line);
    std::vector<std::string> r;
    std::string t;
    while (ss >> t) r.push_back(t);
    // Skipped lines leave no row, so the numbers in later error messages count data rows and not
    // lines of the file.
    if (r.empty() || r[0][0] == '#') continue;
    rows->push_back(r);
  }
  return true;
}

DATASETHANDLE MakeScattered(const std::vector<std::vector<std::string>>& rows, std::string* err) {
  std::vector<double> x{0}, y{0}, z{0};
  std::vector<int32_t> codes{0};
  for (size_t k = 0; k < rows.size(); ++k) {
    const auto& r = rows[k];
    double v[3];
    // The field count is tested first, which is what makes r[0] to r[3] valid in the rest of the
    // condition.
    if (r.size() < 3 || r.size() > 4 || !Number(r[0], &v[0]) || !Number(r[1], &v[1]) ||
        !Number(r[2], &v[2]) || (r.size() == 4 && (r[3].size() != 1 || !std::strchr("0AaEeVv", r[3][0])))) {
      *err = "point " + std::to_string(k + 1) + ": expected x y z [code]";
      return 0;
    }
    x.push_back(v[0]), y.push_back(v[1]), z.push_back(v[2]);
    // A point without a code gets the character '0', not the value zero.
    codes.push_back(r.size() == 4 ? r[3][0] : '0');
  }
  // The filler counts too, so a size of 5 means 4 points.
  if (x.size() < 5) {
    *err = "at least 4 points are needed";
    return 0;
  }
  DATASETHANDLE h = XYZ_Create(x.data(), y.data(), z.data(), int32_t(x.size() - 1), codes.data());
  if (!h) *err = "the points cannot be gridded";
  return h;
}

// The first row holds a corner cell and the x nodes, each further row a y node and its z values.
// The corner must be there to keep the columns aligned, but its text is not read.
DATASETHANDLE MakeMatrix(const std::vector<std::vector<std::string>>& rows, std::string* err) {
  if (rows.size() < 3 || rows[0].size() < 3) {
    *err = "a matrix needs at least 2 x and 2 y nodes";
    return 0;
  }
  // The header row and the y column are taken off: 4 rows of 6 tokens make ny = 3 and nx = 5.
  const size_t nx = rows[0].size() - 1, ny = rows.size() - 1;
  // z is stored column by column from index 1, at j + ny * (i - 1). With ny = 3, the first y node
  // of the second x column is z[4], and the last node lands on nx * ny.
  std::vector<double> x(nx + 1), y(ny + 1), z(nx * ny + 1);
  for (size_t i = 1; i <= nx; ++i)
    if (!Number(rows[0][i], &x[i])) return *err = "bad x node", 0;
  for (size_t j = 1; j <= ny; ++j) {
    // A row of the wrong length is refused before its cells are indexed. The comma operator sets
    // the message and then returns 0.
    if (rows[j].size() != nx + 1 || !Number(rows[j][0], &y[j])) return *err = "row " + std::to_string(j) + ": bad row", 0;
    // z values may be NaN (no value at that node).
    for (size_t i = 1; i <= nx; ++i)
      if (!kvdata::whole_number(rows[j][i], &z[j + ny * (i - 1)]))
        return *err = "row " + std::to_string(j) + ": not a number or out of range: " + kvdata::quoted_token(rows[j][i]), 0;
  }
  return XYZ_CreateMatrixXYZ(x.data(), y.data(), z.data(), int32_t(nx), int32_t(ny));
}

// Stores the dataset as stream "Dataset 1" of a new compound file, which
// the commit writes beside OUT and renames over it once whole (a link
// stays, the old file's permissions are kept); a failure leaves OUT as it was.
std::string Store(DATASETHANDLE h, const std::string& out) {
  // An output that is refused costs no serializing and creates no file.
  if (std::string why = kvdata::refused_output(out); !why.empty()) return why;
  void* block = nullptr;
  uint32_t size = 0;
  try {
    // The same call saves and loads. Here the handle is set and block is null, so it hands out a
    // new block, which is released with x_free below.
    if (!XYZ_NewSerialize(&h, &block, &size)) return "cannot store the dataset";
  } catch (const fc::CException& e) {
    return std::string("cannot store the dataset: ") + e.what();
  }
  stg::StoragePtr root;
  stg::Result r = stg::create_file(
      out, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_TRANSACTED, 512, &root);
  stg::StreamPtr s;
  uint32_t done = 0;
  // Each step runs if the one before succeeded, so r keeps the first failure for the message.
  if (stg::succeeded(r)) r = root->create_stream(kStream, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &s);
  if (stg::succeeded(r)) r = s->write(block, size, &done);
  // Freed whether or not the write worked, and not needed after it.
  x_free(block);
  s.reset();
  // The stream is let go first, then the storage commits. A short write is not committed, and
  // since the file is transacted, dropping root then discards it.
  if (stg::succeeded(r) && done == size) r = root->commit();
  root.reset();
  if (!stg::succeeded(r)) return "cannot write " + out + ": " + stg::result_text(r);
  // A short write can come with a success code, so it needs a message of its own.
  if (done != size) return "cannot write " + out;
  return {};
}

// On success returns an empty text and the caller owns *h. After an error the callers do not use
// the handle.
std::string Load(const std::string& path, DATASETHANDLE* h) {
  if (std::string why = kvdata::not_an_input_file(path); !why.empty()) return why;
  stg::StoragePtr root;
  stg::Result r = stg::open_file(path, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &root);
  if (!stg::succeeded(r)) return path + ": " + stg::result_text(r);
  stg::StreamPtr s;
  if (!stg::succeeded(root->open_stream(kStream, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s)))
    return path + ": no stream \"Dataset 1\"";
  stg::StatStg st;
  s->stat(&st);
  // Checked before the buffer is allocated, and it makes the casts to 32 bits below lossless.
  if (st.size > 0x7FFFFFFF) return path + ": the dataset is too large";
  std::vector<uint8_t> bytes(st.size);
  uint32_t got = 0;
  if (!stg::succeeded(s->read(bytes.data(), uint32_t(bytes.size()), &got)) || got != bytes.size())
    return path + ": cannot read the dataset";
  // The call takes pointers to block and size, so it gets local copies; the bytes still belong to
  // the vector.
  void* block = bytes.data();
  uint32_t size = uint32_t(bytes.size());
  *h = 0;
  try {
    // With *h at 0 the call builds a dataset from the block. A damaged record throws, which the
    // catch turns into an error text.
    if (XYZ_NewSerialize(h, &block, &size) != 1) return path + ": cannot load the dataset";
  } catch (const fc::CException& e) {
    return path + ": damaged dataset record (" + e.what() + ")";
  }
  return {};
}

int Grid(int argc, char** argv) {
  std::vector<std::string> pos;
  std::string method = "linear", sizeArg, levelsArg, userHull;
  int hullType = -1;
  bool matrix = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i on to the value, so the loop does not see it again as an option or a file name.
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--matrix") matrix = true;
    else if (a == "--method") { if (!value(&method)) return Usage(); }
    else if (a == "--size") { if (!value(&sizeArg)) return Usage(); }
    else if (a == "--levels") { if (!value(&levelsArg)) return Usage(); }
    else if (a == "--user-hull") { if (!value(&userHull)) return Usage(); }
    else if (a == "--hull") {
      if (!value(&v) || v.size() != 1 || v[0] < '0' || v[0] > '5') return Usage();
      hullType = v[0] - '0';
    } else if (a.rfind("--", 0) == 0) return Usage();
    else pos.push_back(a);
  }
  if (pos.size() != 2) return Usage();
  // 0 marks an unknown method name.
  int type = method == "linear" ? 1 : method == "akima" ? 2 : method == "tps" ? 3 : 0;
  if (!type) return Usage();
  int nx = 40, ny = 40;
  if (!sizeArg.empty()) {
    const auto p = Split(sizeArg, ',');
    double a, b;
    // The range is tested on the doubles, so the casts to int below cannot overflow; the floor
    // comparison refuses values such as 40.5.
    if (p.size() != 2 || !Number(p[0], &a) || !Number(p[1], &b) || a < 5 || a > 100 || b < 5 || b > 100 ||
        a != std::floor(a) || b != std::floor(b))
      return Usage();
    nx = int(a), ny = int(b);
  }
  std::vector<double> levels;
  if (!levelsArg.empty()) {
    for (const auto& s : Split(levelsArg, ',')) {
      double v;
      if (!Number(s, &v)) return Usage();
      levels.push_back(v);
    }
    // This limit keeps the loop that fills iso.levels within its array.
    if (levels.size() > size_t(ISO_MAX_LEVELS)) return Usage();
  }
  std::vector<double> ux{0}, uy{0};
  if (!userHull.empty()) {
    // A trailing semicolon yields an empty item with one field, which is refused as a bad point.
    for (const auto& p : Split(userHull, ';')) {
      const auto xy = Split(p, ',');
      double a, b;
      if (xy.size() != 2 || !Number(xy[0], &a) || !Number(xy[1], &b)) return Usage();
      ux.push_back(a), uy.push_back(b);
    }
  }

  std::vector<std::vector<std::string>> rows;
  std::string err;
  if (!ReadRows(pos[0].c_str(), &rows, &err)) return Fail(err);
  DATASETHANDLE h = matrix ? MakeMatrix(rows, &err) : MakeScattered(rows, &err);
  // XYZ_CreateMatrixXYZ can return 0 without a text, hence the general message.
  if (!h) return Fail(pos[0] + ": " + (err.empty() ? "cannot make the dataset" : err));
  double x0, x1, y0, y1, z0, z1;
  XYZ_GetXRange(h, &x0, &x1);
  XYZ_GetYRange(h, &y0, &y1);
  XYZ_GetZRange(h, &z0, &z1);
  INTERPOLCONFIG ic;
  // Read, changed and written back, so the fields not set here keep what the dataset had.
  XYZ_GetINTERPOLCONFIG(h, &ic);
  ic.type = int16_t(type);
  ic.columns = int16_t(nx), ic.rows = int16_t(ny);
  // The grid spans exactly the range of the data, without a margin.
  ic.xmin = x0, ic.xmax = x1, ic.ymin = y0, ic.ymax = y1;
  XYZ_SetINTERPOLCONFIG(h, &ic);
  // Ten evenly spaced levels strictly inside the range: z from 0 to 11 gives 1, 2, up to 10. The
  // ends are left out. Flat data gets no levels at all.
  if (levels.empty() && z0 < z1)
    for (int k = 1; k <= 10; ++k) levels.push_back(z0 + (z1 - z0) * k / 11);
  ISOCONFIG iso;
  XYZ_DefaultISOCONFIG(&iso);
  iso.n = int32_t(levels.size());
  for (size_t k = 0; k < levels.size(); ++k) iso.levels[k].value = levels[k];
  XYZ_SetISOCONFIG(h, &iso);
  HULLCONFIG hc;
  XYZ_GetHULLCONFIG(h, &hc);
  // -1 means the option was not given, and the dataset's own hull type stays.
  if (hullType >= 0) hc.hullType = int16_t(hullType);
  XYZ_SetHULLCONFIG(h, &hc);
  // More than the filler, so at least one point was given.
  if (ux.size() > 1) {
    // Closed, as stored hulls are: the first point again at the end.
    ux.push_back(ux[1]);
    uy.push_back(uy[1]);
    // Codes run beside the points from index 1: 'm' for the first and 'l' for the rest. A triangle
    // has 4 points once closed and the codes m, l, l, l.
    std::vector<int32_t> codes(ux.size(), 'l');
    codes[1] = 'm';
    XYZ_POINTLIST list{ux.data(), uy.data(), codes.data(), int32_t(ux.size() - 1)};
    XYZ_CreateUserHull(h, &list);
  }
  // Comes after all the settings, since it computes from them, and before Store, so that the file
  // holds the finished grid and contours.
  if (!XYZ_Update(h, 0, 1)) {
    XYZ_Destroy(h);
    return Fail("the data cannot be gridded and contoured");
  }
  err = Store(h, pos[1]);
  // Store does not take the handle over, so it is destroyed here whether storing worked or not.
  XYZ_Destroy(h);
  return err.empty() ? 0 : Fail(err);
}

int Info(const std::string& path) {
  DATASETHANDLE h;
  std::string err = Load(path, &h);
  if (!err.empty()) return Fail(err);
  CXYZDataSet* ds = XYZ_Resolve(h);
  double a, b;
  std::printf("kind %s\n", XYZ_IsMatrixOnly(h) ? "matrix" : "scattered");
  int32_t n = 0, cols = 0, rows = 0;
  XYZ_GetNPoints(h, &n);
  XYZ_GetMatrixNCols(h, &cols);
  XYZ_GetMatrixNRows(h, &rows);
  if (!XYZ_IsMatrixOnly(h)) std::printf("points %d\n", n);
  std::printf("grid %d x %d\n", cols, rows);
  XYZ_GetXRange(h, &a, &b);
  std::printf("x %.17g %.17g\n", a, b);
  XYZ_GetYRange(h, &a, &b);
  std::printf("y %.17g %.17g\n", a, b);
  XYZ_GetZRange(h, &a, &b);
  std::printf("z %.17g %.17g\n", a, b);
  // Without a usable contour the levels, hull and band areas are left out, and the command still
  // succeeds.
  if (CContour* cs = ds ? ds->usableContour() : nullptr) {
    for (auto& lv : cs->levels()) {
      size_t labels = 0;
      for (auto& il : lv->isolines()) labels += il->labels().size();
      std::printf("level %.17g isolines %zu labels %zu\n", lv->GetLevelRecord().value,
                  lv->isolines().size(), labels);
    }
    HULLCONFIG hc;
    XYZ_GetHULLCONFIG(h, &hc);
    std::string codes;
    // Without a hull the code list stays empty and the line is printed all the same. Codes are
    // 1-based.
    if (cs->hull())
      for (int32_t i = 1; i <= cs->hull()->n(); ++i) codes += char(cs->hull()->codes()[size_t(i)]);
    std::printf("hull type %d codes %s\n", hc.hullType, codes.c_str());
    // Area shares of the bands: below the lowest level, then above each.
    ISOCONFIG shares;
    XYZ_GetISOCONFIG(h, &shares);
    // Fills the reservedValue fields of the record just read. n levels bound n + 1 bands, so 2
    // levels print three shares: the header's first, then those of levels[0] and levels[1].
    if (XYZ_GetArea(h, &shares.header)) {
      std::printf("band areas %%");
      for (int32_t k = 0; k <= shares.n; ++k)
        std::printf(" %.2f", k == 0 ? shares.header.reservedValue : shares.levels[k - 1].reservedValue);
      std::printf("\n");
    }
  }
  XYZ_Destroy(h);
  return 0;
}

}  // namespace

int KvdataXyz(int argc, char** argv) {
  if (argc < 1) return Usage();
  const std::string cmd = argv[0];
  if (cmd == "grid") return Grid(argc - 1, argv + 1);
  if (cmd == "info") return argc == 2 ? Info(argv[1]) : Usage();
  if (cmd == "plot") {
    // Load is passed in so that plotting opens files just as the commands here do. A return of 2
    // asks for the usage text, which is kept in this file.
    const int r = KvdataXyzPlot(argc - 1, argv + 1, Load);
    return r == 2 ? Usage() : r;
  }
  if (cmd == "z") {
    double x, y;
    // argc counts the subcommand, so 4 means z, the file, X and Y.
    if (argc != 4 || !Number(argv[2], &x) || !Number(argv[3], &y)) return Usage();
    DATASETHANDLE h;
    const std::string err = Load(argv[1], &h);
    if (!err.empty()) return Fail(err);
    double z = 0;
    const int r = XYZ_GetSingleZValue(h, x, y, &z);
    // Destroyed before the result is looked at, so both ways out release it.
    XYZ_Destroy(h);
    if (r != 1) return Fail("no z value at that point");
    std::printf("%.17g\n", z);
    return 0;
  }
  if (cmd == "isoline") {
    double l, k;
    // Both numbers count from 1 and are tested as doubles, so the casts below stay in range. A
    // fraction is cut off there: 2.7 selects 2.
    if (argc != 4 || !Number(argv[2], &l) || !Number(argv[3], &k) || l < 1 || k < 1 || l > 1e6 || k > 1e6)
      return Usage();
    DATASETHANDLE h;
    const std::string err = Load(argv[1], &h);
    if (!err.empty()) return Fail(err);
    double* x = nullptr;
    double* y = nullptr;
    // Starts at 0, so nothing is printed if the call fails without setting it.
    int32_t count = 0;
    const int r = XYZ_GetIsoline(h, int32_t(l), int32_t(k), &x, &y, &count);
    // Unlike the input arrays, this result starts at index 0.
    for (int32_t i = 0; i < count; ++i) std::printf("%.17g %.17g\n", x[i], y[i]);
    // The caller owns both arrays, and they go back through x_free like the block in Store.
    x_free(x);
    x_free(y);
    XYZ_Destroy(h);
    return r == 1 ? 0 : Fail("no such isoline");
  }
  return Usage();
}
