#pragma once

#include "model/SyncResult.h"

#include <QListView>

#include <vector>

namespace ordel {

/// The errors of a run, one row each: a red mark, the path in the monospaced font and the
/// message under it. Rows are painted, not made of widgets, so a run with tens of thousands of
/// errors opens its report at once; the list is as tall as its rows up to a limit, then scrolls.
class SyncErrorList : public QListView {
    Q_OBJECT
public:
    explicit SyncErrorList(std::vector<SyncError> errors, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace ordel
