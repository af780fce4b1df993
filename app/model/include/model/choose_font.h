// The seam of the font chooser (ChooseFontDlg) as an editor interface: the
// record's height is in 0.1 mm. The desktop program installs the platform's
// font dialog (app/shell/choose_font.h); without an installed editor (no
// display) it answers false (Cancel); tests install a scripted editor.
#pragma once
#include <functional>

#include "duv2a/duv2a.h"
#include "model/model_export.h"

// True on OK with the record changed; false leaves it as it was.
MODEL_API bool ChooseFontDlg(void* parent, G_TEXTSTYLE* font);
MODEL_API void SetChooseFontEditor(std::function<bool(G_TEXTSTYLE&)> editor);
