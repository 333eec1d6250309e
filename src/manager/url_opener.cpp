/*
 * Provides the desktop opener, plus a helper that opens a local file only when it exists, passing
 * it as an absolute file URL.
 */
#include "manager/url_opener.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace qv {

UrlOpener DesktopUrlOpener() {
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void OpenExistingFile(const UrlOpener& open, const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isFile())
        open(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

}  // namespace qv
