#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>
#include <string>

namespace qv {

// The message by which a second start asks the running manager to show its window.
inline constexpr const char* kShowMessage = "WM_MSG_QVM";

// The socket of the one manager of a user on a display for one home directory, in a directory
// of the user's alone (PrivateRuntimeDirectory): no other user can hold the name first.
QString InstancePath(const std::string& runtimeDirectory, const QString& display,
                     const std::string& home);

// One manager per user, display and home: the first start holds a local socket of that name;
// a later start hands it the show message and ends.
class SingleInstance final {
  public:
    explicit SingleInstance(QString name);

    // Holds the name, replacing a socket left by a manager that died. False when a running
    // manager holds it; that manager has then been sent the show message and has answered (or
    // has not within five seconds).
    bool Claim();
    // Called on the loop for each show message received.
    void SetShowRequested(std::function<void()> show) { m_show = std::move(show); }

  private:
    bool TellRunningInstance();
    void Serve();

    QString m_name;
    QLocalServer m_server;
    std::function<void()> m_show;
};

}  // namespace qv
