#include "shell/file_selector.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <algorithm>

namespace wyrmeld {

QStringList ListFilesByExtension(const QString& directory, const QString& extension) {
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

void SortSelectorNames(QStringList& names) {
  std::sort(names.begin(), names.end(), [](const QString& left, const QString& right) {
    const int folded = QString::compare(left, right, Qt::CaseInsensitive);
    if (folded != 0) {
      return folded < 0;
    }
    return QString::compare(left, right, Qt::CaseSensitive) < 0;
  });
}

FileSelector::FileSelector(QWidget* parent) : QComboBox(parent) {
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(8);
}

void FileSelector::MakeEditable() {
  setEditable(true);
  setCompleter(nullptr);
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

void FileSelector::PlaceInDialog(const DialogUnits& units, int x, int y, int width, int listHeight) {
  constexpr int kMostUnitsHigh = 14;
  const QRect place = units.Rect(x, y, width, kMostUnitsHigh);
  const int height = std::min(sizeHint().height(), place.height());
  setGeometry(place.x(), place.y(), place.width(), height);
  const int entryHeight = std::max(1, fontMetrics().height());
  setMaxVisibleItems(std::max(1, (units.Y(listHeight) - height) / entryHeight));
}

void FileSelector::Refill(QStringList names) {
  SortSelectorNames(names);
  clear();
  addItems(names);
  setCurrentIndex(-1);
  if (isEditable()) {
    clearEditText();
  }
}

QString FileSelector::SelectedEntryText() const {
  const int index = currentIndex();
  if (index < 0) {
    return QString();
  }
  return itemText(index);
}

void FileSelector::showPopup() {
  emit aboutToDropDown();
  QComboBox::showPopup();
}

}  // namespace wyrmeld
