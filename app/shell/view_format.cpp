// The format bar's owner for page views: its notifications go to the
// active page view's selection.
#include <cstring>

#include "format_bar.h"
#include "page_window.h"
#include "view_commands.h"

namespace {

class CPageViewFormatOwner : public CFormatBarOwner {
 public:
  void OnFormatBarNotify(int, int code, CharFormat* record) override {
    CZdxViewWnd* view = GetActivePageView();
    if (!view) return;
    uint8_t bytes[60];
    switch (code) {
      case FN_GETFORMAT:
        if (!record) return;
        ViewGetCharFormat(view, bytes);
        record->Unpack(bytes);
        return;
      case FN_SETFORMAT:
        if (!record) return;
        record->Pack(bytes);
        ViewSetCharFormat(view, bytes);
        return;
      case FN_RETURN:  // a box was confirmed: the view takes the keys again
        view->setFocus();
        return;
      default:  // the boxes' focus changes need nothing
        return;
    }
  }
};

}  // namespace

CFormatBarOwner* PageViewFormatOwner() {
  static CPageViewFormatOwner owner;
  return &owner;
}
