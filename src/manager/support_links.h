#pragma once

#include <QString>
#include <QUrl>
#include <string_view>

namespace qv {

// The addresses the manager opens for its maker: the home page, the mail to the support
// service and the files of the update server, made from the settings "Home Page",
// "Support Email" and "Update Server".

// A web address as the settings hold it: one without a scheme ("quorvane.example/x") is HTTPS.
QUrl WebAddress(const QString& setting);

// The update server's file at `path` ("user_files/version"), below the server's address.
QUrl UpdateServerFile(const QString& updateServer, const QString& path);

// The mail to the support service: "mailto:", the address, "?subject=", then the subject text
// (already URL-encoded) and the version text.
QUrl SupportMail(const QString& address, std::string_view encodedSubject, std::string_view version);

// The subject of "Email to Support Service" in the Help menu and the one of the about box's
// support line, which spells the name differently; both are kept as the users' mail filters
// know them.
inline constexpr std::string_view kMenuMailSubject = "About%20QV%20Manager%20";
inline constexpr std::string_view kAboutMailSubject = "About%20QV%20Manger%20";

}  // namespace qv
