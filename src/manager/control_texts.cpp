/*
 * Applies a language's texts to Qt controls by their object names. kProperties lists four
 * translatable properties, each with a reader and a writer. Translate checks each one with
 * IsTranslatable, saves the control's built-in text on first use in a dynamic property, then
 * writes either the language's text or that saved one. TranslateControls walks a root and all its
 * named descendants. SetCaption and ControlCaption test the kinds of control in the same order, so
 * a caption is read from the place it is written to.
 */
#include "manager/control_texts.h"

#include "manager/plain_text.h"
#include "manager/status_lamp.h"
#include "shared/control_translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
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
    // A tab page's parent is the tab widget's internal stack, and that stack's parent is the tab
    // widget itself.
    auto* stack = qobject_cast<QStackedWidget*>(object.parent());
    return stack ? qobject_cast<QTabWidget*>(stack->parent()) : nullptr;
}

// A label placed by hand keeps the width its English text was given; a longer translation
// widens it, so that the text is not cut off.
void FitLabel(QLabel& label) {
    QWidget* parent = label.parentWidget();
    // A label managed by a layout is sized by the layout and left alone here.
    bool inLayout = parent && parent->layout() && parent->layout()->indexOf(&label) >= 0;
    int needed = label.sizeHint().width();
    // Only grows: e.g. width 80 with a hint of 120 becomes 120, while a hint of 60 keeps 80.
    if (!inLayout && needed > label.width())
        label.resize(needed, label.height());
}

void SetCaption(QObject& object, const QString& text) {
    // The order matters because several of these kinds are also widgets. A tab page is tested
    // before buttons and labels, and the window title is the last choice, reached only by
    // top-level widgets of no other kind.
    if (auto* menu = qobject_cast<QMenu*>(&object)) {
        menu->setTitle(text);
    } else if (auto* tabs = TabsOf(object)) {
        // The tab is found by the page's index in the tab widget.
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
    } else if (auto* window = qobject_cast<QWidget*>(&object); window && window->isWindow()) {
        window->setWindowTitle(text);
    }
}

// A list's items and a tree's column headers are one text in the language file, the entries
// separated by "|"; the entries are replaced in their places, so the choice stays.
constexpr QChar kEntrySeparator = '|';

QString ItemsOf(QObject& object) {
    auto* list = qobject_cast<QComboBox*>(&object);
    if (!list)
        return {};
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items.join(kEntrySeparator);
}

void SetItems(QObject& object, const QString& text) {
    auto* list = qobject_cast<QComboBox*>(&object);
    if (!list)
        return;
    // Example: three items and the text "A|B" rename the first two and keep the third, and extra
    // entries are ignored; setting an item's text leaves the current index as it is.
    const QStringList items = text.split(kEntrySeparator);
    for (int i = 0; i < list->count() && i < items.size(); ++i)
        list->setItemText(i, items[i]);
}

QString ColumnsOf(QObject& object) {
    auto* tree = qobject_cast<QTreeWidget*>(&object);
    if (!tree)
        return {};
    QStringList columns;
    for (int i = 0; i < tree->columnCount(); ++i)
        columns << tree->headerItem()->text(i);
    return columns.join(kEntrySeparator);
}

void SetColumns(QObject& object, const QString& text) {
    auto* tree = qobject_cast<QTreeWidget*>(&object);
    if (!tree)
        return;
    // The same rule as SetItems, applied to the columns of the header item.
    const QStringList columns = text.split(kEntrySeparator);
    for (int i = 0; i < tree->columnCount() && i < columns.size(); ++i)
        tree->headerItem()->setText(i, columns[i]);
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
        // Hints pass through PlainRichText before they become tooltips, whereas HintOf returns the
        // tooltip as it is stored.
        widget->setToolTip(PlainRichText(text));
    } else if (auto* action = qobject_cast<QAction*>(&object)) {
        action->setToolTip(PlainRichText(text));
    }
}

// Each name is the property key passed to IsTranslatable and ControlText.
const TextProperty kProperties[] = {{"Caption", ControlCaption, SetCaption},
                                    {"Hint", HintOf, SetHint},
                                    {"Items.Text", ItemsOf, SetItems},
                                    {"Columns.Text", ColumnsOf, SetColumns}};

void Translate(QObject& object, const LanguageTexts& texts) {
    std::string name = object.objectName().toStdString();
    for (const TextProperty& property : kProperties) {
        if (!IsTranslatable(name, property.name))
            continue;
        // The built-in text is kept on the control the first time, for the way back.
        QByteArray builtInKey = QByteArray("qvBuiltIn") + property.name;
        QVariant builtIn = object.property(builtInKey);
        // Only the first call stores the text, so a later switch between languages never saves a
        // translated text as the built-in one.
        if (!builtIn.isValid()) {
            builtIn = property.get(object);
            object.setProperty(builtInKey, builtIn);
        }
        auto text = texts.ControlText(name, property.name);
        // When the language has no text for this property, the saved built-in text is put back.
        property.set(object, text ? QString::fromStdString(*text) : builtIn.toString());
    }
}

}  // namespace

QString ControlCaption(QObject& object) {
    if (auto* menu = qobject_cast<QMenu*>(&object))
        return menu->title();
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
    if (auto* window = qobject_cast<QWidget*>(&object); window && window->isWindow())
        return window->windowTitle();
    return {};
}

void TranslateControls(QObject& root, const LanguageTexts& texts) {
    // The root is translated only if it has a name.
    if (!root.objectName().isEmpty())
        Translate(root, texts);
    // findChildren searches recursively, so every named descendant is translated however deep it
    // sits, and unnamed ones are skipped.
    for (QObject* object : root.findChildren<QObject*>()) {
        if (!object->objectName().isEmpty())
            Translate(*object, texts);
    }
}

}  // namespace qv
