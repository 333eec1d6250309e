#pragma once

#include "platform/log_sink.h"

#include <string>
#include <string_view>

namespace qv {

// What the command server needs of the service. Everything runs on the service loop.
class CommandServerHost {
  public:
    virtual ~CommandServerHost() = default;
    virtual std::string_view LastReply() const = 0;  // DATA
    virtual std::string_view InfoText() const = 0;   // VERSION
    virtual int CountdownTicks() const = 0;          // CANCEL
    virtual int ClientsTicks() const = 0;            // TIMEOUT
    virtual bool ClientsShutdownDue() const = 0;     // TIMEOUT
    virtual int ServerShutdownMinutes() const = 0;   // "TimeOut Server Shutdown"
    virtual int ClientsShutdownMinutes() const = 0;  // "TimeOut Clients Shutdown"
    virtual void StartCountdown(int serverMinutes, int clientsMinutes) = 0;
    virtual void StopCountdown() = 0;
    virtual void EventsRuner(int eventId) = 0;
    virtual void SendCommand(std::string_view text) = 0;  // to the UPS
    virtual void ALoadEvents() = 0;
    virtual void ALoadScheduler() = 0;
    virtual std::string ProgramPath() const = 0;     // "Programm Path": the directory of Events.xml
                                                     // and Schedule.xml, with its trailing "/"
    virtual std::string ServerPassword() const = 0;  // decrypted; empty = none
    virtual LogSink& Log() = 0;  // platform/log_sink.h; Info() writes only with "Debug" on
};

}  // namespace qv
