// The editor's child frame: the ruler bar (id 32779) above the view, opened
// maximised; closing it closes the document (after asking to save).
#pragma once
#include <QMdiSubWindow>

class CRichDoc;
class CRichView;
class CRulerBar;

class CRichFrame : public QMdiSubWindow {
 public:
  explicit CRichFrame(CRichDoc* doc);
  // The sub-window's own destructor reports a deactivation: not to us.
  ~CRichFrame() override;
  CRichView* View() const { return m_view; }
  CRulerBar* Ruler() const { return m_ruler; }
  // Shows the frame: -1 (the default) maximised, else the show command
  // (0 hide, 1 normal, 2 minimised, 3 maximised, 5 show).
  bool ActivateFrame(int show);
  void Detach() { m_doc = nullptr; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CRichDoc* m_doc;
  CRichView* m_view;
  CRulerBar* m_ruler;
};

// The container item of pictures and objects kept in a rich text: the
// document's image formats (rtf::kOpaqueGroup for what we cannot draw).
// Nothing is embedded or activated: there is no OLE here.
