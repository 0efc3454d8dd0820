#pragma once

#include "shell/dialog_units.h"

#include <QComboBox>
#include <QString>
#include <QStringList>

namespace wyrmeld {

// The names of the files (not directories) in the directory whose names end in "." followed
// by the extension, whatever the letter case: the pattern "*.<extension>". Sorted.
QStringList ListFilesByExtension(const QString& directory, const QString& extension);

// Sorts names the way a sorted selector list does: without regard to letter case first, then
// by the exact text so that the order is total.
void SortSelectorNames(QStringList& names);

// A drop-down list that tells its owner just before the list opens, so that the owner can
// refill it from the working directory.
class FileSelector final : public QComboBox {
    Q_OBJECT

public:
    explicit FileSelector(QWidget* parent = nullptr);

    // Gives the selector an edit field. Typing into it clears the list selection, since only
    // an entry chosen from the list counts as the selected file; the end of editing (Enter, the
    // focus moving on) does not select the entry that matches the typed text.
    void MakeEditable();

    // Places the selector at its dialog-unit position with the height the toolkit gives it
    // (at most 14 units), showing as many entries as the list height in units allows.
    void PlaceInDialog(const DialogUnits& units, int x, int y, int width, int listHeight);

    // Replaces the entries by the names, sorted. The selected entry stays selected when its name
    // is among them; otherwise nothing is selected (and an edit field is cleared).
    void Refill(QStringList names);

    // The text of the selected list entry, or the empty text when none is selected; text typed
    // into an edit field does not count.
    QString SelectedEntryText() const;

    void showPopup() override;

signals:
    void aboutToDropDown();
};

}  // namespace wyrmeld
