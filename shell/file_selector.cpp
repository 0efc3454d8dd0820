#include "shell/file_selector.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

#include <algorithm>

namespace wyrmeld {

QStringList ListFilesByExtension(const QString& directory, const QString& extension)
{
    const QString suffix = QLatin1Char('.') + extension;
    QStringList names;
    const QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!entry.isFile() || !name.endsWith(suffix, Qt::CaseInsensitive)) {
            continue;
        }
        names.append(name);
    }
    SortSelectorNames(names);
    return names;
}

void SortSelectorNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& left, const QString& right) {
        const int folded = QString::compare(left, right, Qt::CaseInsensitive);
        if (folded != 0) {
            return folded < 0;
        }
        return QString::compare(left, right, Qt::CaseSensitive) < 0;
    });
}

namespace {

// The application's style, except that a selector's list drops down under it as a list of its
// own height with a scroll bar, as the platform's drop-down lists do, rather than as a menu over
// it showing every entry (Fusion's choice for selectors without an edit field).
class ListPopupStyle final : public QProxyStyle {
public:
    ListPopupStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One style for every selector, living as long as the application that made it.
QStyle* SelectorStyle()
{
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = new ListPopupStyle;
        style->setParent(qApp);
    }
    return style.data();
}

}  // namespace

FileSelector::FileSelector(QWidget* parent) : QComboBox(parent)
{
    setStyle(SelectorStyle());
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
}

void FileSelector::MakeEditable()
{
    setEditable(true);
    setCompleter(nullptr);
    // When editing ends (Enter, or the focus leaving), the combo box would choose the entry whose
    // text matches the typed text; typed text never selects, so that step is cut off.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const int index = currentIndex();
        if (index < 0 || itemText(index) == text) {
            return;
        }
        const int cursor = lineEdit()->cursorPosition();
        setCurrentIndex(-1);
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(cursor);
    });
}

void FileSelector::PlaceInDialog(const DialogUnits& units, int x, int y, int width, int listHeight)
{
    constexpr int kMostUnitsHigh = 14;
    const QRect place = units.Rect(x, y, width, kMostUnitsHigh);
    const int height = std::min(sizeHint().height(), place.height());
    setGeometry(place.x(), place.y(), place.width(), height);
    const int entryHeight = std::max(1, fontMetrics().height());
    setMaxVisibleItems(std::max(1, (units.Y(listHeight) - height) / entryHeight));
}

void FileSelector::Refill(QStringList names)
{
    const QString chosen = SelectedEntryText();
    SortSelectorNames(names);
    clear();
    addItems(names);
    // The choice survives the refill while its file is still there, so that a list closed
    // without a new choice leaves the old one; entries match by their exact text.
    const int again = chosen.isEmpty() ? -1 : static_cast<int>(names.indexOf(chosen));
    setCurrentIndex(again);
    if (again < 0 && isEditable()) {
        clearEditText();
    }
}

QString FileSelector::SelectedEntryText() const
{
    const int index = currentIndex();
    if (index < 0) {
        return QString();
    }
    return itemText(index);
}

void FileSelector::showPopup()
{
    emit aboutToDropDown();
    QComboBox::showPopup();
}

}  // namespace wyrmeld
