// Evaluates a polkit rules file as polkitd would for one request, and prints the result.
// Usage: node polkit_rule.js RULES-FILE ACTION-ID IN-GROUP(0|1) USER COMMAND-LINE
// (IN-GROUP: whether the subject is a member of the group quorvane).
"use strict";
const fs = require("fs");
const vm = require("vm");

const [rulesFile, actionId, inGroup, user, commandLine] = process.argv.slice(2);
const rules = [];
const polkit = {
    Result: {
        NO: "no",
        YES: "yes",
        AUTH_SELF: "auth_self",
        AUTH_SELF_KEEP: "auth_self_keep",
        AUTH_ADMIN: "auth_admin",
        AUTH_ADMIN_KEEP: "auth_admin_keep",
        NOT_HANDLED: null,
    },
    addRule: (rule) => rules.push(rule),
};
vm.runInNewContext(fs.readFileSync(rulesFile, "utf8"), { polkit });
const action = {
    id: actionId,
    lookup: (key) => (key === "command_line" ? commandLine : undefined),
};
const subject = { user, isInGroup: (group) => group === "quorvane" && inGroup === "1" };
let result = null;
for (const rule of rules) {
    result = rule(action, subject);
    if (result !== null && result !== undefined) break;
}
console.log(result === null || result === undefined ? "not_handled" : result);
