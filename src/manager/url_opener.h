#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace qv {

// Opens an address or a local file with the desktop's handler for it: the browser, the mail
// program, the viewer of the file's type. The manager hands one opener to every place that opens
// something, so that tests can put a recorder in its place. What the handler makes of it is the
// desktop's business: a failure is not reported.
using UrlOpener = std::function<void(const QUrl&)>;

// The desktop's handler (QDesktopServices).
UrlOpener DesktopUrlOpener();

// Opens the file when it exists; a missing file (or an empty name) does nothing.
void OpenExistingFile(const UrlOpener& open, const QString& path);

}  // namespace qv
