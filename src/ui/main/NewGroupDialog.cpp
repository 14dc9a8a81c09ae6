/*
 * Builds a small dialog with one name field and hands the typed name out through a signal, leaving
 * the creation of the group to the receiver.
 */
#include "ui/main/NewGroupDialog.h"

#include "kit/Labels.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ordel {

NewGroupDialog::NewGroupDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("newGroupDialog"));
    setWindowTitle(localized("group.new.title"));
    auto* column = new QVBoxLayout(this);
    auto* title = styledLabel(localized("group.new.title"), TextStyle::headline, Emphasis::primary, this);
    column->addWidget(title);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("group.name"));
    name_->setPlaceholderText(localized("group.name.placeholder"));
    // The field has no label beside it, so assistive tools get the placeholder's words as its
    // name.
    name_->setAccessibleName(name_->placeholderText());
    column->addWidget(name_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(localized("action.cancel"), QDialogButtonBox::RejectRole);
    QPushButton* add = buttons->addButton(localized("action.add"), QDialogButtonBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("group.cancel"));
    add->setObjectName(QStringLiteral("group.add"));
    // An auto-default button takes over Enter when it has the focus; without this, Enter on Cancel
    // would cancel instead of adding.
    cancel->setAutoDefault(false);
    add->setDefault(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The name goes out before the dialog closes, so directly connected receivers have it by
        // the time `accepted` arrives.
        emit nameChosen(name_->text());
        accept();
    });
}

} // namespace ordel
