#pragma once

#include "shared/text.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A language file ("*.lng") is an INI-style text, encoded as the texts should appear (UTF-8):
//
//   ; comment (a line starting with ";" or "#")
//   [Language]
//   ID=1049              the Windows language identifier, 1..65535
//   Name=Russian         the name shown in the language list
//   [Constants]
//   C_01=...             the text of event 1; C_01..C_21
//   C_Minimize=...       any other "C_" constant: the manager's texts, kept by name
//   [Controls]
//   btSave1.Caption=...  a property of one of the manager's controls: CONTROL.PROPERTY, where
//                        the property may have parts of its own ("Items.Text")
//
// Section and key names are matched without regard to case; blanks around names and values
// are dropped; a value runs to the end of its line (LF or CR LF). A UTF-8 byte-order mark is
// skipped. Keys of [Constants] not starting with "C_" and other sections are ignored. An empty
// value counts as missing, so the built-in text is used.
struct LanguageFile {
    int id = 0;
    std::string name;
    std::map<int, std::string> eventTexts;  // by event number
    // The "C_" constants other than the event texts, by name.
    std::map<std::string, std::string, ILess> constants;
    // The texts of [Controls], by "CONTROL.PROPERTY".
    std::map<std::string, std::string, ILess> controlTexts;
};

struct LanguageFileParse {
    LanguageFile file;
    // "FILE:LINE: problem" for a malformed line (the line is ignored), "FILE: problem" for the
    // whole file.
    std::vector<std::string> problems;
    // False when the file cannot be offered as a language: no valid ID or no Name.
    bool usable = false;
};

// Reads a language file's text; `fileName` names it in the problems.
LanguageFileParse ParseLanguageFile(std::string_view text, std::string_view fileName);

}  // namespace qv
