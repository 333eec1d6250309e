// qvctl settings: lists, reads, writes and deletes values of the settings file.
#include "shared/password_cipher.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"
#include "shared/text.h"
#include "tools/qvctl/command.h"
#include "tools/qvctl/passphrase.h"

#include <ostream>

namespace qv::ctl {

namespace {

// Shared by the usage error and the registration, so the help listing and the usage error text
// cannot drift apart.
constexpr const char* kUsage =
    "settings list | defaults | get NAME | set NAME VALUE [--dword] | delete NAME";

int UsageError(Invocation& invocation) {
    // Writes the usage line and returns kUsageError, the exit code for badly formed arguments.
    return Fail(invocation, std::string("usage: qvctl ") + kUsage, kUsageError);
}

// The file's values; lines it cannot read are reported and the rest is used.
SettingsReader ReadSettings(Invocation& invocation) {
    std::vector<std::string> problems;
    // Read does not stop at the first bad line: each problem is collected and printed, and the
    // reader still holds every line that could be read.
    SettingsReader reader = SettingsStore(invocation.paths).Read(problems);
    for (const auto& problem : problems)
        invocation.err << "qvctl: " << problem << "\n";
    return reader;
}

int List(Invocation& invocation) {
    SettingsReader reader = ReadSettings(invocation);
    // Dword values get a " (dword)" suffix, so a dword 5 under NAME prints "NAME=5 (dword)";
    // string values print bare.
    for (const auto& [name, value] : reader.Document()) {
        invocation.out << name << "=";
        if (value.type == SettingValue::Type::String) {
            invocation.out << value.text << "\n";
        } else {
            invocation.out << value.number << " (dword)\n";
        }
    }
    return 0;
}

// Every known setting with its type and what the programs use when the file lacks it.
int Defaults(Invocation& invocation) {
    for (const SettingInfo& info : AllSettings()) {
        std::optional<std::string> value;
        // A text default is tried first, so a setting that has both a text and a number default
        // shows only the text; "(none)" is printed when it has neither.
        if (auto text = DefaultText(info, invocation.paths, invocation.paths.ProgramPath())) {
            value = *text;
        } else if (auto number = DefaultNumber(info)) {
            value = std::to_string(*number);
        }
        invocation.out << info.name << "\t" << KindName(info.kind) << "\t"
                       << value.value_or("(none)") << "\n";
    }
    return 0;
}

int Get(Invocation& invocation, const std::string& name) {
    SettingsReader reader = ReadSettings(invocation);
    const SettingValue* value = reader.Document().Find(name);
    // A name that the file does not hold is an error, not an empty answer.
    if (!value)
        return Fail(invocation, "no value " + name);
    if (value->type == SettingValue::Type::String) {
        invocation.out << value->text << "\n";
    } else {
        invocation.out << value->number << "\n";
    }
    return 0;
}

// Says so when the value is written with another type than the setting's, or under a name
// that no setting has; the value is written all the same.
void WarnAboutType(Invocation& invocation, const std::string& name, bool dword) {
    const SettingInfo* info = FindSetting(name);
    if (!info) {
        invocation.err << "qvctl: warning: " << name << " is not a known setting\n";
        return;
    }
    // Integer and Flag settings are stored as dwords; every other kind, Encrypted included,
    // expects a string.
    bool expectsDword = info->kind == SettingKind::Integer || info->kind == SettingKind::Flag;
    if (expectsDword != dword) {
        invocation.err << "qvctl: warning: " << info->name << " expects type "
                       << KindName(info->kind) << "\n";
    }
}

int Set(Invocation& invocation, const std::string& name, const std::string& text, bool dword) {
    std::optional<int> number;
    // number is filled only when --dword is given; text that ParseInt rejects ends the command as
    // a usage error before anything is written.
    if (dword && !(number = ParseInt(text))) {
        return Fail(invocation, "not a 32-bit number: " + text, kUsageError);
    }
    const SettingInfo* info = FindSetting(name);
    // The programs would take a number outside the setting's range as its nearest end.
    if (dword && info && !info->range.Holds(*number)) {
        return Fail(invocation,
                    std::string(info->name) + " takes " + std::to_string(info->range.minimum) +
                        " to " + std::to_string(info->range.maximum) + ", not " + text,
                    kUsageError);
    }
    // Runs after the range check, so an out-of-range value fails without also warning about its
    // type.
    WarnAboutType(invocation, name, dword);
    // A string for an Encrypted setting goes through StorePassword with a passphrase instead of a
    // plain write; with no passphrase the exit code is 1. With --dword it is written as a plain
    // dword after the type warning.
    if (!dword && info && info->kind == SettingKind::Encrypted) {
        auto passphrase = PassphraseFor(invocation);
        return passphrase ? StorePassword(invocation, name, text, *passphrase) : 1;
    }
    // The lambda edits the document that Update hands it; Update returns an empty string on
    // success, else the reason.
    std::string error = SettingsStore(invocation.paths).Update([&](SettingsDocument& document) {
        if (dword) {
            document.SetDword(name, *number);
        } else {
            document.SetString(name, text);
        }
    });
    return error.empty() ? 0 : Fail(invocation, error);
}

int Delete(Invocation& invocation, const std::string& name) {
    bool found = false;
    std::string error = SettingsStore(invocation.paths).Update([&](SettingsDocument& document) {
        // found is set inside the update but only trusted once the update itself has succeeded.
        found = document.Delete(name);
    });
    if (!error.empty())
        return Fail(invocation, error);
    return found ? 0 : Fail(invocation, "no value " + name);
}

int RunSettings(Invocation& invocation) {
    std::vector<std::string> args;
    bool dword = false;
    // --dword is pulled out wherever it stands, so "set N --dword 5" and "set N 5 --dword" are the
    // same.
    for (const auto& arg : invocation.args) {
        if (arg == "--dword") {
            dword = true;
        } else {
            args.push_back(arg);
        }
    }
    const std::string action = args.empty() ? "" : args[0];
    // --dword with any verb other than set is a usage error.
    if (dword && action != "set")
        return UsageError(invocation);
    // Each action takes an exact count of arguments; one more or one fewer falls through to the
    // usage error.
    if (action == "list" && args.size() == 1)
        return List(invocation);
    if (action == "defaults" && args.size() == 1)
        return Defaults(invocation);
    if (action == "get" && args.size() == 2)
        return Get(invocation, args[1]);
    if (action == "set" && args.size() == 3)
        return Set(invocation, args[1], args[2], dword);
    if (action == "delete" && args.size() == 2)
        return Delete(invocation, args[1]);
    return UsageError(invocation);
}

// Constructed with the verb name, its usage text and RunSettings as the handler.
const Registration kRegistration("settings", kUsage, RunSettings);

}  // namespace

}  // namespace qv::ctl
