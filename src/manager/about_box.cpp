/*
 * Builds the about dialog's controls with English texts, lays them out, then puts the chosen
 * language's texts on them and adds the program version, the UPS description and the two links.
 * Translation has to come before the content is set, because the version and the support address
 * are appended to the captions as translated. The click handlers open the home page or a support
 * mail through the given opener.
 */
#include "manager/about_box.h"

#include "manager/plain_text.h"

#include "manager/battery_icons.h"
#include "manager/control_texts.h"
#include "manager/link_label.h"
#include "manager/support_links.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// Gives a new control its object name and returns it, so that creating and naming fit in one
// expression; TranslateControls finds a control's texts by this name.
template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(name);
    return control;
}

}  // namespace

AboutBox::AboutBox(const AboutContent& content, const LanguageTexts& texts, UrlOpener open,
                   QWidget* parent)
    : QDialog(parent) {
    setObjectName("fmAboutBox");
    setWindowTitle("About");
    auto* picture = new QLabel(this);
    picture->setPixmap(BatteryIcon(kLastBatteryImage).pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop);

    Comments = Named(new QLabel("Quorvane Manager ", this), "Comments");
    QFont bold = Comments->font();
    bold.setBold(true);
    Comments->setFont(bold);
    Version = Named(new QLabel(this), "Version");
    Label1 = Named(new LinkLabel("", this), "Label1");
    Label1->setToolTip("Home Page Quorvane Co.");
    SupportLabel = Named(new LinkLabel("Support:", this), "SupportLabel");
    SupportLabel->setToolTip("Send Email to Support Service");
    OKButton = Named(new QPushButton("OK", this), "OKButton");
    OKButton->setDefault(true);

    Comments->setMinimumWidth(300);
    auto* lines = new QVBoxLayout;
    lines->addWidget(Comments);
    lines->addWidget(Version);
    lines->addSpacing(12);
    lines->addWidget(Label1);
    lines->addWidget(SupportLabel);
    lines->addStretch();
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(picture);
    top->addLayout(lines, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);

    // The language's texts first; the version and the addresses are added to them (after a
    // blank, which a language file cannot end its text with).
    TranslateControls(*this, texts);
    // The dialog's own title comes from the language file's "Caption" entry for "fmAboutBox" when
    // it has one; otherwise "About" stays.
    if (std::optional<std::string> caption =
            texts.ControlText(objectName().toStdString(), "Caption"))
        setWindowTitle(QString::fromStdString(*caption));
    // Appends to the caption as translated, so the name and the version end up separated by two
    // spaces.
    Comments->setText(Comments->text() + " " + QString::fromStdString(content.version));
    // The UPS separates its information lines with carriage returns; turning them into newlines
    // shows each on its own line of the label.
    Version->setText(QString::fromStdString(content.upsDescription).replace('\r', '\n'));
    Label1->setText(content.homePage);
    SupportLabel->setText(SupportLabel->text() + " " + content.supportEmail);

    // The label's text is read at click time, and by then it holds the home page set above.
    Label1->SetClicked([this, open] { open(WebAddress(Label1->text())); });
    // Address and version are captured by value, because the label's own text also carries the
    // translated "Support:" prefix.
    SupportLabel->SetClicked([open, address = content.supportEmail, version = content.version] {
        open(SupportMail(address, kAboutMailSubject, version));
    });
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    MakeLabelsPlain(this);  // the description comes from the UPS
    // A dialog border: the box keeps the size of its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace qv
