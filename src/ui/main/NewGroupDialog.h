#pragma once

#include <QDialog>

class QLineEdit;

namespace ordel {

/// Asks for the name of a new group. The name is passed on as typed (the state trims it, and
/// an empty name means no group); Add is never disabled.
class NewGroupDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewGroupDialog(QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }

signals:
    void nameChosen(const QString& name);

private:
    QLineEdit* name_;
};

} // namespace ordel
