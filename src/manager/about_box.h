#pragma once

#include "manager/url_opener.h"
#include "shared/event_texts.h"

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace qv {

class LinkLabel;

// What the about box tells: the program's version, the UPS's information lines (empty until
// the UPS has described itself), the home page and the support mailbox.
struct AboutContent {
    std::string version;
    std::string upsDescription;  // lines separated by carriage returns
    QString homePage;
    QString supportEmail;
};

// The about box (fmAboutBox): the program's name and version, the UPS's description, the home
// page and the support address as links opened by the desktop, and OK. Its texts are in the
// chosen language. Each control carries its name as its object name.
class AboutBox final : public QDialog {
  public:
    AboutBox(const AboutContent& content, const LanguageTexts& texts, UrlOpener open,
             QWidget* parent = nullptr);

    QLabel* Comments;
    QLabel* Version;
    LinkLabel* Label1;
    LinkLabel* SupportLabel;
    QPushButton* OKButton;
};

}  // namespace qv
