// Dialog templates from the language library through QUiLoader.
#include "dialog_template.h"

#include <QBuffer>
#include <QByteArray>
#include <QUiLoader>
#include <QVBoxLayout>
#include <QWidget>

#include "fc/fc_resfmt.h"
#include "fc/fc_resource.h"

// Reads a dialog's form from the language library into a byte buffer, has QUiLoader build it under
// the owner and fits it there with a margin-free layout.
QWidget* LoadDialogTemplate(int id, QWidget* owner) {
  size_t size = 0;
  const unsigned char* data = fc::FindResourceData(kvres::DIALOG, uint32_t(id), nullptr, &size);
  if (!data || !size || !owner) return nullptr;
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer in(&bytes);
  in.open(QIODevice::ReadOnly);
  QUiLoader loader;
  QWidget* form = loader.load(&in, owner);
  if (!form) return nullptr;
  // Qt accepts one layout per widget, so the owner must come here without its own.
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(form);
  if (!form->windowTitle().isEmpty()) owner->setWindowTitle(form->windowTitle());
  return form;
}
