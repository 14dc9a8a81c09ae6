/*
 * Turns clicks on file and directory rows into changes to a set of file identities. Row numbers
 * live only for one call, so selection and anchor carry over to a newly built row list, where the
 * anchor is looked up again. Directory clicks work on the files below the folder and leave the
 * anchor alone.
 */
#include "app/CompareSelection.h"

#include <algorithm>

namespace ordel {

void CompareSelection::clickFile(const CompareRowList& rows, qsizetype row, Modifiers modifiers) {
    const std::optional<CompareRowID> id = rows.rowID(row);
    if (!id || rows.row(row).kind != CompareRow::Kind::file)
        return;
    if (modifiers.control) {
        if (!ids_.remove(*id))
            ids_.insert(*id);
        anchor_ = id;
        return;
    }
    if (modifiers.shift && anchor_) {
        // An anchor that is no longer listed falls through to the plain click, which sets a new
        // one.
        if (const std::optional<qsizetype> anchorRow = rows.rowOf(*anchor_)) {
            // With the anchor on row 8, a click on row 3 walks 3 to 8. The anchor stays, so the
            // next Shift click starts from it again.
            const auto [first, last] = std::minmax(*anchorRow, row);
            for (qsizetype index = first; index <= last; ++index)
                if (rows.fileEntry(index))
                    ids_.insert(*rows.rowID(index));
            return;
        }
    }
    ids_ = CompareRowSet{*id};
    anchor_ = id;
}

CompareRowSet CompareSelection::directoryFileIDs(const CompareRowList& rows, qsizetype row) const {
    CompareRowSet files;
    for (qint32 child : rows.childrenOf(row))
        if (rows.fileEntry(child))
            files.insert(*rows.rowID(child));
    return files;
}

void CompareSelection::clickDirectory(const CompareRowList& rows, qsizetype row, bool control) {
    const CompareRowSet files = directoryFileIDs(rows, row);
    if (files.isEmpty())
        return;
    const bool allSelected = ids_.contains(files);
    if (control) {
        if (allSelected)
            ids_.subtract(files);
        else
            ids_.unite(files);
        return;
    }
    // With 5 files selected and 3 of them below the folder, the sizes differ and the click narrows
    // to those 3; a second click clears them.
    ids_ = allSelected && ids_.size() == files.size() ? CompareRowSet{} : files;
}

bool CompareSelection::isDirectorySelected(const CompareRowList& rows, qsizetype row) const {
    if (ids_.isEmpty())
        return false;
    const std::span<const qint32> children = rows.childrenOf(row);
    // Without the empty check, all_of would report a folder with no listed files as selected.
    if (children.empty() || qsizetype(children.size()) > ids_.size())
        return false;
    return std::all_of(children.begin(), children.end(), [&](qint32 child) {
        return rows.fileEntry(child) && ids_.contains(*rows.rowID(child));
    });
}

void CompareSelection::reduceTo(const CompareRowList& rows) {
    for (auto it = ids_.begin(); it != ids_.end();) {
        if (rows.rowOf(*it))
            ++it;
        else
            it = ids_.erase(it);
    }
}

} // namespace ordel
