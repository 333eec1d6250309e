#pragma once

#include <string_view>

namespace qv {

// Whether the manager takes a control's property from the language file. Left alone: names,
// values, categories, default extensions, the bars of a progress bar, the texts of the two
// power-off mode lists (their selection is kept by index), the window caption (the program sets
// it from C_Advanced_Interface or C_Novice_Interface) and the message texts ("Msg.*", which are
// constants). Names are matched without regard to case.
bool IsTranslatable(std::string_view control, std::string_view property);

}  // namespace qv
