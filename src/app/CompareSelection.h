#pragma once

#include "app/CompareRowID.h"
#include "app/CompareRows.h"

#include <optional>

namespace ordel {

/// The selected file rows of the compare table and the anchor of Shift ranges. Only files
/// are ever members; directory rows show as selected when all their files are.
class CompareSelection {
public:
    struct Modifiers {
        bool control = false;
        bool shift = false;
    };

    const CompareRowSet& ids() const { return ids_; }
    const std::optional<CompareRowID>& anchor() const { return anchor_; }
    bool contains(const CompareRowID& id) const { return ids_.contains(id); }
    bool isEmpty() const { return ids_.isEmpty(); }
    qsizetype size() const { return ids_.size(); }

    /// A click on a file row: Ctrl toggles it, Shift adds the file rows from the anchor to it,
    /// a plain click selects it alone.
    void clickFile(const CompareRowList& rows, qsizetype row, Modifiers modifiers);
    /// A click on a directory row: selects its files, or clears them when exactly they are
    /// selected; with Ctrl adds them, or removes them when all are selected.
    void clickDirectory(const CompareRowList& rows, qsizetype row, bool control);
    /// Whether every file listed below a directory row is selected.
    bool isDirectorySelected(const CompareRowList& rows, qsizetype row) const;
    /// The files listed below a directory row.
    CompareRowSet directoryFileIDs(const CompareRowList& rows, qsizetype row) const;
    /// Keeps only the files the rows still list; the anchor stays.
    void reduceTo(const CompareRowList& rows);
    void clear() { ids_.clear(); }

private:
    CompareRowSet ids_;
    std::optional<CompareRowID> anchor_;
};

} // namespace ordel
