/*
 * Checks IsTranslatable, which decides from a control name and a property name whether that text
 * may be translated; the rows pair exact names with names that only share a prefix, dotted
 * property paths and control names with digits added.
 */
#include "shared/control_translation.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(IsTranslatable, LeavesTheIgnoredPropertiesAlone) {
    struct Case {
        const char* control;
        const char* property;
        bool translatable;
    } cases[] = {
        {"btSave1", "Caption", true},
        {"chAutoRun", "Hint", true},
        {"btSave1", "Name", false},
        {"btSave1", "Font.Name", false},  // "*" spans dots
        {"btSave1", "NameX", true},
        {"pbIU", "Bars", false},
        {"pbIU", "BarsColor", false},
        {"AExit", "Category", false},
        {"AExit", "Categories", false},
        {"AExit", "CategoryName", true},
        {"dlgSave", "DefaultExt", false},
        {"spTimeOut", "Value", false},
        {"spTimeOut", "ValueText", false},
        {"cbShutdownMode", "Text", false},
        {"cbShutdownMode1", "Text", false},
        {"cbShutdownMode2", "Text", true},
        {"cbShutdownMode", "Items.Text", true},  // the entries are translated
        {"fmMainQVM", "Caption", false},
        {"fmMainQVM", "Hint", true},
        {"Msg", "Confirm", false},
        {"Msg", "Confirm.Text", false},
        {"MsgBox", "Caption", true},
        {"BTSAVE1", "NAME", false},  // any case
        {"FMMAINQVM", "caption", false},
        {"msg", "x", false},
        {"", "Caption", true},
    };
    // Matching ignores case on both names, and an empty control name still gives true for Caption,
    // as the last rows show.
    for (const auto& c : cases) {
        EXPECT_EQ(IsTranslatable(c.control, c.property), c.translatable)
            << c.control << "." << c.property;
    }
}

}  // namespace
}  // namespace qv
