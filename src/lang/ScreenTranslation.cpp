/*
 * Applies the dictionary to live Qt object trees. TranslateScreen translates a window's title,
 * then walks its children depth-first. It replaces the captions of labels, buttons, boxes, menus,
 * docks, combo items, tabs, column headers and actions, and clears tooltips and status tips. It
 * then stamps the window with the dictionary language so TranslateShownWindow skips it later. A
 * separate window met during the walk is left for its own showing. Lists of items are looked up as
 * one comma-joined text and split back. EditLabelTranslation lets a user correct a shown caption
 * and stores the correction through SetTranslation.
 */
#include "lang/ScreenTranslation.h"

#include "data/DatasetTableModel.h"
#include "data/FoldTurkish.h"
#include "data/Globals.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/UiHost.h"
#include "lang/LanguageDictionary.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>
#include <functional>
#include <optional>

namespace {

// One property name with two uses. On a screen it holds the language the screen was translated
// into; on a DatasetTableModel its presence marks that the modelReset connection exists.
constexpr char TranslatedMark[] = "TranslatedLanguage";
constexpr QChar ListSeparator = QLatin1Char(',');

// The framework's message window shows the message and its buttons already in the session
// language, and its wait window gets its label translated by whoever shows it.
const QString MessageWindowName = QStringLiteral("ConfirmMsgForm");
const QString MessageLabelName = QStringLiteral("lblMessage");
const QString WaitWindowName = QStringLiteral("FBekle");
const QString WaitLabelName = QStringLiteral("lblBekle");

// Every widget of the message window is left untranslated, but of the wait window only its label.
bool textsArriveTranslated(const QWidget* widget) {
    const QString window = widget->window()->objectName();
    return window == MessageWindowName ||
           (window == WaitWindowName && widget->objectName() == WaitLabelName);
}

// A window of its own, translated when it is shown; popups (menus, drop-down lists) belong
// to the window that owns them.
bool isSeparateWindow(const QObject* object) {
    // Non-widgets and child widgets never count. A top-level popup or tooltip stays in its owner's
    // walk, while any other top-level widget is skipped with its subtree.
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip;
}

QString translatedCaption(const QString& caption) {
    return caption.isEmpty() ? caption : Translate(caption, TextKind::Interface);
}

template <typename Set> void translateCaption(const QString& caption, Set set) {
    const QString translated = translatedCaption(caption);
    if (translated != caption)
        set(translated);
}

// A list looked up joined as one interface text: its translated items in order, as far as
// both lists reach, when a translation differs from the joined text.
void translateList(const QStringList& items, const std::function<void(int, const QString&)>& set) {
    // For example, items "A", "B" look up "A,B", and the answer "x,y" sets item 0 to "x" and item
    // 1 to "y". A one-part answer sets only item 0, and extra parts are ignored.
    if (items.isEmpty())
        return;
    const QString joined = items.join(ListSeparator);
    const QString answer = Translate(joined, TextKind::Interface);
    if (answer == joined)
        return;
    const QStringList translated = answer.split(ListSeparator);
    for (qsizetype index = 0; index < qMin(items.size(), translated.size()); ++index)
        set(int(index), translated.at(index));
}

QStringList buttonTexts(const QButtonGroup* group) {
    QStringList texts;
    for (const QAbstractButton* button : group->buttons())
        texts << button->text();
    return texts;
}

void setButtonText(QButtonGroup* group, int index, const QString& text) {
    group->buttons().at(index)->setText(text);
}

void translateButton(QAbstractButton* button) {
    // Only the group's first button starts the lookup, so each group is looked up once per walk;
    // the other buttons return with their text untouched.
    if (QButtonGroup* group = button->group()) {
        if (group->buttons().constFirst() == button)
            translateList(buttonTexts(group), [group](int index, const QString& text) {
                setButtonText(group, index, text);
            });
        return;
    }
    // A tool button with a default action takes its text from that action, so it is left alone
    // here.
    if (const auto* tool = qobject_cast<QToolButton*>(button); tool && tool->defaultAction())
        return;
    translateCaption(button->text(), [button](const QString& text) { button->setText(text); });
}

void translateComboBox(QComboBox* combo) {
    QStringList items;
    for (int index = 0; index < combo->count(); ++index)
        items << combo->itemText(index);
    translateList(items,
                  [combo](int index, const QString& text) { combo->setItemText(index, text); });
}

void translateTabs(QTabBar* tabs) {
    QStringList texts;
    for (int index = 0; index < tabs->count(); ++index) {
        texts << tabs->tabText(index);
        // Tab tooltips are cleared while the texts are collected, whether or not a translation
        // follows.
        tabs->setTabToolTip(index, QString());
    }
    translateList(texts, [tabs](int index, const QString& text) { tabs->setTabText(index, text); });
}

bool hasDictionary() {
    return ForeignLanguage && !DictionaryLanguage().isEmpty();
}

// A list grid's headers are translated from their own texts, so translating them again (when
// the list's columns come anew) looks up no translated text.
void translateListHeaders(DatasetTableModel* model) {
    if (!hasDictionary())
        return;
    // The translation always starts from SourceHeaderRole, and a header already showing it is not
    // rewritten.
    for (int section = 0; section < model->columnCount(); ++section) {
        const QString source =
            model->headerData(section, Qt::Horizontal, DatasetTableModel::SourceHeaderRole)
                .toString();
        const QString translated = translatedCaption(source);
        if (translated != model->headerData(section, Qt::Horizontal).toString())
            model->setHeaderData(section, Qt::Horizontal, translated);
    }
}

// A list's columns exist once its dataset is open, often after its window was translated:
// the headers follow every opening.
void followListHeaders(DatasetTableModel* model) {
    // The property marks that the reset connection exists, so translating the screen again adds no
    // second connection for the same model.
    if (!model->property(TranslatedMark).isValid()) {
        model->setProperty(TranslatedMark, true);
        QObject::connect(model, &QAbstractItemModel::modelReset, model,
                         [model] { RunEvent([model] { translateListHeaders(model); }); });
    }
    translateListHeaders(model);
}

void translateColumnHeaders(QHeaderView* header) {
    QAbstractItemModel* model = header->model();
    if (header->orientation() != Qt::Horizontal || !model)
        return;
    if (auto* list = qobject_cast<DatasetTableModel*>(model)) {
        followListHeaders(list);
        return;
    }
    // Other models are translated once from their current header texts, counting columns under the
    // header's root index.
    for (int section = 0; section < model->columnCount(header->rootIndex()); ++section)
        translateCaption(model->headerData(section, Qt::Horizontal).toString(),
                         [model, section](const QString& text) {
                             model->setHeaderData(section, Qt::Horizontal, text);
                         });
}

void translateWidgetTexts(QWidget* widget) {
    // Each widget takes at most one branch. Other widget kinds keep their texts but still lose
    // their tips in translateWidget.
    if (auto* label = qobject_cast<QLabel*>(widget))
        translateCaption(label->text(), [label](const QString& text) { label->setText(text); });
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        translateButton(button);
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        translateCaption(box->title(), [box](const QString& text) { box->setTitle(text); });
    else if (auto* menu = qobject_cast<QMenu*>(widget))
        translateCaption(menu->title(), [menu](const QString& text) { menu->setTitle(text); });
    else if (auto* dock = qobject_cast<QDockWidget*>(widget))
        translateCaption(dock->windowTitle(),
                         [dock](const QString& text) { dock->setWindowTitle(text); });
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        translateComboBox(combo);
    else if (auto* tabs = qobject_cast<QTabBar*>(widget))
        translateTabs(tabs);
    else if (auto* header = qobject_cast<QHeaderView*>(widget))
        translateColumnHeaders(header);
}

void translateWidget(QWidget* widget) {
    if (!textsArriveTranslated(widget))
        translateWidgetTexts(widget);
    // Tips are cleared, never translated, on every widget visited, including those whose texts
    // arrive translated.
    widget->setToolTip(QString());
    widget->setStatusTip(QString());
}

// A menu's own action carries the menu's title, which the menu translates.
bool isMenuTitleAction(const QAction* action) {
    const auto* menu = qobject_cast<const QMenu*>(action->parent());
    return menu && menu->menuAction() == action;
}

void translateAction(QAction* action) {
    if (!isMenuTitleAction(action))
        translateCaption(action->text(), [action](const QString& text) { action->setText(text); });
    action->setToolTip(QString());
    action->setStatusTip(QString());
}

// Actions are tested before widgets. Any other QObject is passed over here, though translateOwned
// still descends into its children.
void translateObject(QObject* object) {
    if (auto* action = qobject_cast<QAction*>(object))
        translateAction(action);
    else if (auto* widget = qobject_cast<QWidget*>(object))
        translateWidget(widget);
}

void translateOwned(QObject* owner) {
    // Depth-first over children(). A separate window is skipped together with its whole subtree
    // and is translated through TranslateShownWindow instead.
    for (QObject* child : owner->children()) {
        if (isSeparateWindow(child))
            continue;
        translateObject(child);
        translateOwned(child);
    }
}

// The text of a control that can be corrected in place, read and written as shown. A button
// of a button group stands for the whole group, whose texts are one dictionary entry.
struct EditableText {
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

std::optional<EditableText> editableTextOf(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control))
        return EditableText{[label] { return label->text(); },
                            [label](const QString& text) { label->setText(text); }};
    if (auto* box = qobject_cast<QGroupBox*>(control))
        return EditableText{[box] { return box->title(); },
                            [box](const QString& text) { box->setTitle(text); }};
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (!button)
        return std::nullopt;
    // The getter joins all the button texts; the setter splits the edited text and sets as many
    // buttons as both lists cover.
    if (QButtonGroup* group = button->group())
        return EditableText{[group] { return buttonTexts(group).join(ListSeparator); },
                            [group](const QString& text) {
                                const QStringList items = text.split(ListSeparator);
                                for (qsizetype index = 0;
                                     index < qMin(items.size(), group->buttons().size()); ++index)
                                    setButtonText(group, int(index), items.at(index));
                            }};
    return EditableText{[button] { return button->text(); },
                        [button](const QString& text) { button->setText(text); }};
}

// Only the message window's message label edits a message (TextKind::Message); every other control
// edits an interface text.
bool isMessageText(const QWidget* control) {
    return control->objectName() == MessageLabelName &&
           control->window()->objectName() == MessageWindowName;
}

// Needs a non-Turkish session, an active dictionary and the parameter below equal to "1", which is
// also its default.
bool labelEditingAllowed() {
    return UserLang.toUpper() != QLatin1String("TR") && !DictionaryLanguage().isEmpty() &&
           ReadParam(QStringLiteral("Language"),
                     QStringLiteral("Etikete DblClick Ile Translation Gir"),
                     QStringLiteral("1")) == QLatin1String("1");
}

} // namespace

void TranslateScreen(QObject* screen) {
    if (!hasDictionary())
        return;
    auto* window = qobject_cast<QWidget*>(screen);
    // The window's own title is handled here because translateOwned visits only children.
    if (window && window->isWindow() && !textsArriveTranslated(window))
        translateCaption(window->windowTitle(),
                         [window](const QString& text) { window->setWindowTitle(text); });
    translateOwned(screen);
    // Stamped after the walk with the current language. After a language change,
    // IsTranslatedScreen turns false and TranslateShownWindow translates the window again.
    screen->setProperty(TranslatedMark, DictionaryLanguage());
}

void TranslateShownWindow(QWidget* widget) {
    if (isSeparateWindow(widget) && !IsTranslatedScreen(widget))
        TranslateScreen(widget);
}

bool IsTranslatedScreen(const QWidget* window) {
    return !DictionaryLanguage().isEmpty() &&
           window->property(TranslatedMark).toString() == DictionaryLanguage();
}

bool CanEditLabelTranslation(QWidget* control) {
    return editableTextOf(control).has_value() && labelEditingAllowed();
}

void EditLabelTranslation(QWidget* control) {
    const std::optional<EditableText> text = editableTextOf(control);
    if (!text || !labelEditingAllowed())
        return;
    const bool message = isMessageText(control);
    const QString shown = text->get();
    // The shown text is mapped back to its source by a reverse search of the matching cache; the
    // source and the shown text both go to the input box.
    const QString source = message ? FindMessageSource(shown) : FindSourceText(shown);
    const std::optional<QString> answer = UiHost::current().inputBox(
        Translate(QStringLiteral("Yeni Etiket"), TextKind::Interface), source, shown, false);
    // A cancelled box (no value), an empty answer or an answer equal to the source text changes
    // nothing.
    if (!answer || answer->isEmpty() || *answer == source)
        return;
    // The source is folded, as LookupTranslation folds its keys, and written to LANGDICT and the
    // cache before the control shows the answer.
    SetTranslation(FoldTurkish(source), message ? TextKind::Message : TextKind::Interface, *answer);
    text->set(*answer);
}
