#include "manager/control_texts.h"

#include "manager/plain_text.h"
#include "manager/status_lamp.h"
#include "shared/control_translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace qv {

namespace {

// One translatable property of a kind of control: how it is read and written.
struct TextProperty {
    const char* name;  // as the language files name it
    QString (*get)(QObject&);
    void (*set)(QObject&, const QString&);
};

// The tab widget whose page the widget is, or nullptr.
QTabWidget* TabsOf(QObject& object) {
    auto* stack = qobject_cast<QStackedWidget*>(object.parent());
    return stack ? qobject_cast<QTabWidget*>(stack->parent()) : nullptr;
}

// A label placed by hand keeps the width its English text was given; a longer translation
// widens it, so that the text is not cut off.
void FitLabel(QLabel& label) {
    QWidget* parent = label.parentWidget();
    bool inLayout = parent && parent->layout() && parent->layout()->indexOf(&label) >= 0;
    int needed = label.sizeHint().width();
    if (!inLayout && needed > label.width())
        label.resize(needed, label.height());
}

void SetCaption(QObject& object, const QString& text) {
    if (auto* tabs = TabsOf(object)) {
        tabs->setTabText(tabs->indexOf(static_cast<QWidget*>(&object)), text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&object)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(&object)) {
        label->setText(text);
        FitLabel(*label);
    } else if (auto* group = qobject_cast<QGroupBox*>(&object)) {
        group->setTitle(text);
    } else if (auto* lamp = dynamic_cast<StatusLamp*>(&object)) {
        lamp->SetCaption(text);
    } else if (auto* action = qobject_cast<QAction*>(&object)) {
        action->setText(text);
    }
}

QString HintOf(QObject& object) {
    if (auto* widget = qobject_cast<QWidget*>(&object))
        return widget->toolTip();
    if (auto* action = qobject_cast<QAction*>(&object))
        return action->toolTip();
    return {};
}

void SetHint(QObject& object, const QString& text) {
    if (auto* widget = qobject_cast<QWidget*>(&object)) {
        widget->setToolTip(PlainRichText(text));
    } else if (auto* action = qobject_cast<QAction*>(&object)) {
        action->setToolTip(PlainRichText(text));
    }
}

const TextProperty kProperties[] = {{"Caption", ControlCaption, SetCaption},
                                    {"Hint", HintOf, SetHint}};

void Translate(QObject& object, const LanguageTexts& texts) {
    std::string name = object.objectName().toStdString();
    for (const TextProperty& property : kProperties) {
        if (!IsTranslatable(name, property.name))
            continue;
        // The built-in text is kept on the control the first time, for the way back.
        QByteArray builtInKey = QByteArray("qvBuiltIn") + property.name;
        QVariant builtIn = object.property(builtInKey);
        if (!builtIn.isValid()) {
            builtIn = property.get(object);
            object.setProperty(builtInKey, builtIn);
        }
        auto text = texts.ControlText(name, property.name);
        property.set(object, text ? QString::fromStdString(*text) : builtIn.toString());
    }
}

}  // namespace

QString ControlCaption(QObject& object) {
    if (auto* tabs = TabsOf(object))
        return tabs->tabText(tabs->indexOf(static_cast<QWidget*>(&object)));
    if (auto* button = qobject_cast<QAbstractButton*>(&object))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(&object))
        return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(&object))
        return group->title();
    if (auto* lamp = dynamic_cast<StatusLamp*>(&object))
        return lamp->Caption();
    if (auto* action = qobject_cast<QAction*>(&object))
        return action->text();
    return {};
}

void TranslateControls(QObject& root, const LanguageTexts& texts) {
    for (QObject* object : root.findChildren<QObject*>()) {
        if (!object->objectName().isEmpty())
            Translate(*object, texts);
    }
}

}  // namespace qv
