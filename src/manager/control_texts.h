#pragma once

#include "shared/event_texts.h"

class QObject;
class QString;

namespace qv {

// Gives every named control and action below `root` its texts in the chosen language: the
// "Caption" (a button's, label's, lamp's, group's, action's, menu's, tab page's or window's
// text), the "Hint" (tool tip), a list's "Items.Text" and a tree's "Columns.Text" (entries
// separated by "|"), where the language has them and the property is translatable; the others
// get their built-in English texts back. The root is translated too.
void TranslateControls(QObject& root, const LanguageTexts& texts);

// The caption a control shows (a button's, label's, lamp's, group's, action's or tab page's
// text); empty for a control without one.
QString ControlCaption(QObject& control);

}  // namespace qv
