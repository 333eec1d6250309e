#pragma once

#include <span>
#include <string_view>

namespace qv {

// The manager's language constants besides the event texts, as the language files name them.
namespace constant {
inline constexpr std::string_view kAdvancedInterface = "C_Advanced_Interface";
inline constexpr std::string_view kNoviceInterface = "C_Novice_Interface";
inline constexpr std::string_view kCloseProgram = "C_CloseProgram";
inline constexpr std::string_view kMinimize = "C_Minimize";
inline constexpr std::string_view kShutdown = "C_Shutdown";
inline constexpr std::string_view kConfirmDeleteTask = "C_Confirm_Delete_SCH";
inline constexpr std::string_view kLastVersion = "C_LastVersion";
inline constexpr std::string_view kLoadNewVersion = "C_LoadNewVersion";
inline constexpr std::string_view kErrorLoadVersion = "C_ErrorLoadVersion";
inline constexpr std::string_view kTestMessageSent = "C_TestMessageSent";
inline constexpr std::string_view kTestProgramDone = "C_TestProgramDone";
inline constexpr std::string_view kProgramCannotRun = "C_ProgramCannotRun";
inline constexpr std::string_view kProgramTimedOut = "C_ProgramTimedOut";
inline constexpr std::string_view kProgramStopped = "C_ProgramStopped";
}  // namespace constant

struct LanguageConstant {
    std::string_view name;
    std::string_view english;
};

// The manager's constants with their built-in English texts.
std::span<const LanguageConstant> ManagerConstants();

// The built-in English text of any constant, an event's ("C_05") or the manager's, the name
// matched without regard to case; empty for a name neither knows.
std::string_view EnglishConstant(std::string_view name);

}  // namespace qv
