#pragma once

class QListWidget;

namespace wyrmeld {

// Shortens a list placed at its layout height so that it shows whole rows only, as the
// platform's list boxes do unless told otherwise: the rows that fit, never less than one, and
// no sliver of the next. The top, the width and the row height stay as they are.
void ShowWholeRows(QListWidget& list);

}  // namespace wyrmeld
