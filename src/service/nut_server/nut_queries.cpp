/*
 * Builds the text replies to the read-only GET, LIST and SET requests of the NUT network protocol
 * from a NutUpsSource. AnswerGet, AnswerList and AnswerSet check the kind word and the argument
 * count first, then the UPS name through IsOurUps, and only then read the source, so a bad request
 * is answered with an error before any UPS data is touched. Every reply line comes from Line,
 * which joins words with single blanks and ends with LF. List wraps items between BEGIN LIST and
 * END LIST lines that repeat the query. Free text goes out through QuotedNutValue, and errors come
 * back as one "ERR word" line from NutError.
 */
#include "service/nut_server/nut_queries.h"

#include "link/ups_protocol.h"
#include "service/nut_server/nut_request.h"
#include "shared/text.h"

namespace qv {

namespace {

// A text value is at most as long as the reply it comes from.
const std::string kStringType = "STRING:" + std::to_string(kReplyLimit);

// Joins words and ends the line.
std::string Line(std::initializer_list<std::string_view> words) {
    std::string line;
    for (std::string_view word : words) {
        // A blank goes before each word once the line is non-empty, so Line({"VAR", "myups", "x"})
        // yields "VAR myups x\n".
        if (!line.empty())
            line.push_back(' ');
        line.append(word);
    }
    line.push_back('\n');
    return line;
}

// A list: "BEGIN LIST" and the query, the items, "END LIST" and the query.
std::string List(std::string_view query, std::string_view items) {
    // For the query "VAR myups" the reply opens with "BEGIN LIST VAR myups\n", then the item lines
    // as given, then "END LIST VAR myups\n". With no items only the two framing lines remain,
    // which is how the empty RW, ENUM and RANGE lists are answered.
    std::string reply = Line({"BEGIN LIST", query});
    reply.append(items);
    reply.append(Line({"END LIST", query}));
    return reply;
}

std::string Description(const NutUpsSource& source) {
    std::string_view description = source.UpsDescription();
    // The result is always a quoted word: an empty configured description is sent as the quoted
    // text Unavailable rather than as empty quotes.
    return QuotedNutValue(description.empty() ? "Unavailable" : description);
}

// Answers GET VAR and GET TYPE alike. Stale UPS data is refused with DATA-STALE before the name is
// looked up. A name that is unknown, or whose variable yields no value from the current facts,
// gives VAR-NOT-SUPPORTED.
std::string GetVar(const std::string& ups, const std::string& name, const NutUpsSource& source,
                   bool typeOnly) {
    auto view = source.Ups();
    if (!view)
        return NutError("DATA-STALE");
    const NutVariable* variable = FindNutVariable(name);
    std::optional<std::string> value;
    // A variable's value function may return nothing for this UPS state, which is reported the
    // same way as an unknown name.
    if (variable)
        value = variable->value(NutUpsFacts(*view));
    if (!value)
        return NutError("VAR-NOT-SUPPORTED");
    // variable is non-null here, because value can only be set when the lookup found it.
    if (typeOnly)
        return Line({"TYPE", ups, name, variable->number ? "NUMBER" : kStringType});
    return Line({"VAR", ups, name, QuotedNutValue(*value)});
}

// Builds one NutUpsFacts from the snapshot and lists only the variables that yield a value from
// it, so the list follows what the UPS reports. Stale data refuses the whole list rather than
// sending an empty one.
std::string ListVar(const std::string& ups, const NutUpsSource& source) {
    auto view = source.Ups();
    if (!view)
        return NutError("DATA-STALE");
    NutUpsFacts facts(*view);
    std::string items;
    for (const NutVariable& variable : NutVariables()) {
        if (auto value = variable.value(facts))
            items.append(Line({"VAR", ups, variable.name, QuotedNutValue(*value)}));
    }
    return List("VAR " + ups, items);
}

// Every instant command is listed regardless of the UPS state; unlike variables, commands are not
// filtered.
std::string ListCommands(const std::string& ups) {
    std::string items;
    for (const NutInstantCommand& command : NutInstantCommands())
        items.append(Line({"CMD", ups, command.name}));
    return List("CMD " + ups, items);
}

std::string ListClients(const std::string& ups, const NutUpsSource& source) {
    std::string items;
    for (const std::string& client : source.Clients())
        items.append(Line({"CLIENT", ups, client}));
    return List("CLIENT " + ups, items);
}

}  // namespace

std::string NutError(std::string_view word) {
    return Line({"ERR", word});
}

bool IsOurUps(std::string_view name, const NutUpsSource& source) {
    return IEquals(name, source.UpsName());
}

std::string AnswerGet(std::span<const std::string> arguments, const NutUpsSource& source) {
    // Each kind of GET with the number of words it takes after its own.
    if (arguments.empty())
        return NutError("INVALID-ARGUMENT");
    const std::string& kind = arguments[0];
    const bool aboutUps = IEquals(kind, "NUMLOGINS") || IEquals(kind, "UPSDESC");
    const bool aboutName = IEquals(kind, "VAR") || IEquals(kind, "TYPE") || IEquals(kind, "DESC") ||
                           IEquals(kind, "CMDDESC");
    // An unknown kind and a wrong word count both give INVALID-ARGUMENT. This is checked before
    // UNKNOWN-UPS, so arguments[1] and arguments[2] are only read when they exist. For example,
    // GET VAR myups x arrives as VAR, myups, x: three words.
    if ((!aboutUps && !aboutName) || arguments.size() != (aboutUps ? 2u : 3u))
        return NutError("INVALID-ARGUMENT");
    const std::string& ups = arguments[1];
    if (!IsOurUps(ups, source))
        return NutError("UNKNOWN-UPS");
    if (IEquals(kind, "NUMLOGINS"))
        return Line({"NUMLOGINS", ups, std::to_string(source.NumLogins())});
    if (IEquals(kind, "UPSDESC"))
        return Line({"UPSDESC", ups, Description(source)});
    // Only the three-word kinds reach this point, so index 2 exists.
    const std::string& name = arguments[2];
    if (IEquals(kind, "VAR") || IEquals(kind, "TYPE"))
        return GetVar(ups, name, source, IEquals(kind, "TYPE"));
    // DESC answers from the variable table alone, so unlike GET VAR it works while the UPS data is
    // stale.
    if (IEquals(kind, "DESC")) {
        const NutVariable* variable = FindNutVariable(name);
        if (!variable)
            return NutError("VAR-NOT-SUPPORTED");
        return Line({"DESC", ups, name, QuotedNutValue(variable->description)});
    }
    // The only kind left here is CMDDESC, since the earlier branches returned for all the others.
    const NutInstantCommand* command = FindNutInstantCommand(name);
    if (!command)
        return NutError("CMD-NOT-SUPPORTED");
    return Line({"CMDDESC", ups, name, QuotedNutValue(command->description)});
}

// LIST UPS takes no further word and names the single configured UPS. VAR, CMD, RW and CLIENT take
// the UPS name, and ENUM and RANGE also take a variable name.
std::string AnswerList(std::span<const std::string> arguments, const NutUpsSource& source) {
    if (arguments.empty())
        return NutError("INVALID-ARGUMENT");
    const std::string& kind = arguments[0];
    if (IEquals(kind, "UPS")) {
        if (arguments.size() != 1)
            return NutError("INVALID-ARGUMENT");
        return List("UPS", Line({"UPS", source.UpsName(), Description(source)}));
    }
    const bool aboutUps = IEquals(kind, "VAR") || IEquals(kind, "CMD") || IEquals(kind, "RW") ||
                          IEquals(kind, "CLIENT");
    const bool aboutVariable = IEquals(kind, "ENUM") || IEquals(kind, "RANGE");
    if ((!aboutUps && !aboutVariable) || arguments.size() != (aboutUps ? 2u : 3u))
        return NutError("INVALID-ARGUMENT");
    const std::string& ups = arguments[1];
    if (!IsOurUps(ups, source))
        return NutError("UNKNOWN-UPS");
    if (IEquals(kind, "VAR"))
        return ListVar(ups, source);
    if (IEquals(kind, "CMD"))
        return ListCommands(ups);
    if (IEquals(kind, "CLIENT"))
        return ListClients(ups, source);
    if (IEquals(kind, "RW"))
        return List("RW " + ups, "");  // nothing is writable
    // Nothing writable has a set of values or a range either.
    const std::string& name = arguments[2];
    // ENUM and RANGE still reject unknown names, so a client can tell an unsupported variable from
    // one that has no choices.
    if (!FindNutVariable(name))
        return NutError("VAR-NOT-SUPPORTED");
    // For LIST ENUM myups x both framing lines read "ENUM myups x" after BEGIN LIST or END LIST,
    // with nothing between them.
    return List(std::string(IEquals(kind, "ENUM") ? "ENUM " : "RANGE ") + ups + " " + name, "");
}

std::string AnswerSet(std::span<const std::string> arguments, const NutUpsSource& source) {
    // Four words are required: VAR, the UPS, the variable and a value. The checks run in the same
    // order as for GET, so only a well-formed request about a known variable gets READONLY.
    if (arguments.size() != 4 || !IEquals(arguments[0], "VAR"))
        return NutError("INVALID-ARGUMENT");
    if (!IsOurUps(arguments[1], source))
        return NutError("UNKNOWN-UPS");
    if (!FindNutVariable(arguments[2]))
        return NutError("VAR-NOT-SUPPORTED");
    return NutError("READONLY");
}

}  // namespace qv
