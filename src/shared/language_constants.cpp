/*
 * Holds the built-in English texts of the manager's constants. EnglishConstant answers any
 * constant, trying the event constants first and then this table, with names matched without
 * regard to case.
 */
#include "shared/language_constants.h"

#include "shared/event_texts.h"
#include "shared/text.h"

namespace qv {

namespace {

// The two blanks of the exit question belong to its text.
constexpr LanguageConstant kManagerConstants[] = {
    {constant::kAdvancedInterface, "Quorvane Manager (Advanced Interface)"},
    {constant::kNoviceInterface, "Quorvane Manager (Simple Interface)"},
    {constant::kCloseProgram, "Are you sure,  to exit from program"},
    {constant::kMinimize, "Quorvane Manager is still running"},
    {constant::kShutdown, "Windows Shutdown after (sec):"},
    {constant::kConfirmDeleteTask, "Are you sure, to delete task"},
    {constant::kLastVersion, "You have last version QV Manager"},
    {constant::kLoadNewVersion, "Do you want to load the last version of the program?"},
    {constant::kErrorLoadVersion, "Error check version"},
    {constant::kTestMessageSent, "Test message sent"},
    {constant::kTestProgramDone, "Test program finished"},
    {constant::kProgramCannotRun, "Cannot run the command line:"},
    {constant::kProgramTimedOut, "The program was stopped at its time limit!"},
    {constant::kProgramStopped, "The program was stopped: the manager is closing!"},
};

}  // namespace

std::span<const LanguageConstant> ManagerConstants() {
    return kManagerConstants;
}

std::string_view EnglishConstant(std::string_view name) {
    // Event constants take precedence: "c_05" returns event 5's English text from the event
    // catalogue.
    if (auto eventId = EventOfConstant(name))
        return EnglishEventText(*eventId);
    for (const auto& entry : kManagerConstants) {
        // A linear search, case-insensitive, so "c_minimize" finds the kMinimize entry.
        if (IEquals(entry.name, name))
            return entry.english;
    }
    // An unknown name gives an empty view, which callers receive as an empty text.
    return {};
}

}  // namespace qv
