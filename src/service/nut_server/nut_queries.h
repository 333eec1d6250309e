#pragma once

#include "service/nut_server/nut_variables.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// What the requests that change nothing are answered from: the one UPS the server offers and
// the clients logged in to it.
class NutUpsSource {
  public:
    virtual std::string_view UpsName() const = 0;
    // Empty when none is set.
    virtual std::string_view UpsDescription() const = 0;
    // The UPS now; nothing while its data is stale (the link is lost, or no status reply has
    // come yet).
    virtual std::optional<NutUpsView> Ups() const = 0;
    virtual int NumLogins() const = 0;
    // The addresses of the clients logged in.
    virtual std::vector<std::string> Clients() const = 0;

  protected:
    ~NutUpsSource() = default;
};

// The answers to GET, LIST and SET, as reply lines ended by LF. `arguments` are the words after
// the command word. SET is refused whatever it names: no variable is writable.
std::string AnswerGet(std::span<const std::string> arguments, const NutUpsSource& source);
std::string AnswerList(std::span<const std::string> arguments, const NutUpsSource& source);
std::string AnswerSet(std::span<const std::string> arguments, const NutUpsSource& source);

// "ERR " and the error's word, as a reply line.
std::string NutError(std::string_view word);

// Whether `name` is the server's UPS, compared without regard to case as clients may spell it.
bool IsOurUps(std::string_view name, const NutUpsSource& source);

}  // namespace qv
