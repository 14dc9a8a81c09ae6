/*
 * Edits one remote through `form_`, which holds the entries while the widgets only show them. A
 * field is filled from `form_` when it is built and writes back as the user types, so sections can
 * be thrown away and rebuilt without losing entries. Changes to the settings go through
 * `entriesChanged`, which drops the last test result and then has `refreshState` decide whether
 * saving and testing are allowed. Saving and testing each work on a copy of the form, because
 * building the parameters happens off the UI thread. For an existing remote the stored parameters
 * are loaded first, and `busy_` blocks both actions meanwhile.
 */
#include "ui/rclone/RcloneRemoteEditor.h"

#include "app/AppState.h"
#include "app/EditorFormatting.h"
#include "app/RcloneConnectionTest.h"
#include "kit/FilePickers.h"
#include "kit/FormLayout.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "rclone/RcloneRemoteParameters.h"
#include "ui/rclone/RcloneUi.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ordel {

namespace {

SheetOptions editorOptions(const std::optional<RcloneRemote>& existing) {
    return {.title = existing ? existing->name : localized("rclone.editor.new"),
            .cancelLabel = localized("action.cancel"),
            .actionLabel = localized("action.save"),
            .scrollable = true,
            .fitsContent = true,
            .width = 540};
}

/// Deletes every item of the layout with its widget.
void clearLayout(QLayout* layout) {
    // `takeAt(0)` moves the rest up, so the loop ends when the layout is empty. The widgets are
    // deleted at once, not later, so this must not run from a signal of a widget inside the
    // layout.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

RcloneRemoteEditor::RcloneRemoteEditor(QWidget* parent, AppState& state, std::optional<RcloneRemote> existing)
    : SheetContainer(parent, editorOptions(existing), [this] { close(); }, [this] { save(); }), state_(state) {
    // Moved only here: the base class has already read `existing` for the title by this point.
    form_.existing = std::move(existing);
    setObjectName(QStringLiteral("rclone.editor"));
    auto* form = new Form;
    // Kept so that sections made later by `addSection` line up with the name and kind rows.
    labels_ = form->labelColumn();
    if (form_.isNew())
        buildHeader(form->addSection(localized("rclone.editor.remote")));
    // Holds only what depends on the kind. `rebuildForm` empties it, while the header above and
    // the test row below stay.
    formArea_ = new QWidget;
    columnLayout(formArea_, 18);
    form->addWidget(formArea_);
    test_ = new ConnectionTestRow(QStringLiteral("rclone.editor.test"), [this] { return connectionTest(); });
    connect(test_, &ConnectionTestRow::testingChanged, this, &RcloneRemoteEditor::refreshState);
    form->addWidget(test_);
    contentLayout()->addWidget(form);
    // Comes before `load` so that the sheet has its shape at once; for an existing remote the rows
    // are made a second time when the parameters have arrived.
    rebuildForm();
    load();
}

void RcloneRemoteEditor::buildHeader(FormSection* section) {
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("rclone.editor.name"));
    name->setPlaceholderText(QStringLiteral("storagebox"));
    // The name calls `refreshState` directly and not `entriesChanged`, so typing it keeps a test
    // result and the pinned host keys.
    connect(name, &QLineEdit::textEdited, this, [this](const QString& typed) {
        form_.name = typed;
        refreshState();
    });
    section->addField(localized("rclone.editor.name"), name);
    auto* kind = new QComboBox;
    kind->setObjectName(QStringLiteral("rclone.editor.kind"));
    for (RcloneRemoteKind each : allRcloneRemoteKinds)
        kind->addItem(RcloneRemote::typeDisplayName(storedText(each)), int(each));
    // `activated` comes only from the user, and also when the current entry is picked again. The
    // comparison below keeps such a pick from rebuilding the fields and dropping the test result.
    connect(kind, &QComboBox::activated, this, [this, kind](int index) {
        const auto chosen = RcloneRemoteKind(kind->itemData(index).toInt());
        if (chosen == form_.kind)
            return;
        form_.kind = chosen;
        // Rebuilding from this signal is possible because the kind picker sits in the header,
        // outside the area that is cleared.
        rebuildForm();
        entriesChanged(false);
    });
    section->addField(localized("rclone.editor.kind"), kind);
}

FormSection* RcloneRemoteEditor::addSection(const QString& header, const QString& footer) {
    auto* section = new FormSection(header, footer);
    // The kind's sections come and go below the name and kind; they share the sheet's label column.
    section->setLabelColumn(labels_);
    formArea_->layout()->addWidget(section);
    return section;
}

// Replaces the sections with those of the current kind, filled from `form_`. It has to run after
// anything but a field itself has changed many values, as the fields do not follow `form_` on
// their own.
void RcloneRemoteEditor::rebuildForm() {
    clearLayout(formArea_->layout());
    // The section it pointed to has just been deleted; only `buildSftp` sets it again.
    sftpAuth_ = nullptr;
    const auto kind = form_.effectiveKind();
    // Without a kind there are no fields, only a note naming the type. The note reads
    // `form_.existing`, so a form without a kind must belong to an existing remote.
    if (!kind) {
        QLabel* note = styledLabel(localized("rclone.editor.importedOnly %@",
                                             {RcloneRemote::typeDisplayName(form_.existing->type)}),
                                   TextStyle::body, Emphasis::secondary);
        note->setWordWrap(true);
        formArea_->layout()->addWidget(note);
        return;
    }
    switch (*kind) {
    case RcloneRemoteKind::sftp: buildSftp(); break;
    case RcloneRemoteKind::crypt: buildCrypt(); break;
    case RcloneRemoteKind::s3: buildS3(); break;
    case RcloneRemoteKind::b2: buildB2(); break;
    case RcloneRemoteKind::webdav: buildWebdav(); break;
    }
}

void RcloneRemoteEditor::buildSftp() {
    FormSection* server = addSection(localized("endpoint.server"));
    server->addField(localized("endpoint.host"), valueField(QStringLiteral("host"), QStringLiteral("u123456.your-storagebox.de")));
    // The 22 is a placeholder, not an entry: nothing is written to `form_` until the user types a
    // port.
    auto* port = valueField(QStringLiteral("port"), QStringLiteral("22"));
    port->setMaximumWidth(Theme::spacing(80));
    server->addField(localized("endpoint.port"), port, {.placement = FieldPlacement::afterLabel});
    server->addField(localized("endpoint.username"), valueField(QStringLiteral("user"), QStringLiteral("u123456")));

    sftpAuth_ = addSection(localized("endpoint.auth"));
    auto* method = new QComboBox;
    method->setObjectName(QStringLiteral("rclone.editor.auth"));
    method->addItem(localized("endpoint.password"), int(SftpAuthChoice::password));
    method->addItem(localized("endpoint.keyFile"), int(SftpAuthChoice::keyFile));
    method->addItem(localized("endpoint.auth.agent"), int(SftpAuthChoice::agent));
    // Selects by stored value, not by position, so the entries above can be reordered freely.
    // Setting the index does not emit `activated`.
    method->setCurrentIndex(method->findData(int(form_.sftpAuth)));
    connect(method, &QComboBox::activated, this, [this, method](int index) {
        form_.sftpAuth = SftpAuthChoice(method->itemData(index).toInt());
        // Only the rows below the picker are made again: the picker is still sending this signal.
        buildSftpLogin();
        entriesChanged(false);
    });
    // Must be the first row of the section, since `buildSftpLogin` keeps exactly one row when it
    // clears the rest.
    sftpAuth_->addField(localized("endpoint.auth.method"), method, {.placement = FieldPlacement::afterLabel});
    buildSftpLogin();
}

// Makes the rows for the chosen login method, both when the section is first built and after each
// pick of another method. It needs `sftpAuth_` to be set.
void RcloneRemoteEditor::buildSftpLogin() {
    // Row 0 is the method picker and stays; the rows from 1 on belong to the previous method.
    sftpAuth_->removeRows(1);
    switch (form_.sftpAuth) {
    case SftpAuthChoice::password:
        sftpAuth_->addField(localized("endpoint.password"), secretField(QStringLiteral("pass")));
        break;
    case SftpAuthChoice::keyFile: {
        auto* row = new QWidget;
        auto* line = rowLayout(row, 8);
        QLineEdit* path = valueField(QStringLiteral("key_file"), QStringLiteral("~/.ssh/id_ed25519"));
        auto* browse = new QPushButton(localized("action.browse"));
        connect(browse, &QPushButton::clicked, this, [this, path] {
            chooseFile(this, [this, path](const QString& chosen) {
                path->setText(chosen);
                // `setText` does not emit `textEdited`, so the handler set by `valueField` stays
                // silent and the form has to be told here. Without these two calls the chosen file
                // would be shown but not saved.
                form_.setValue(QStringLiteral("key_file"), chosen);
                entriesChanged(true);
            });
        });
        line->addWidget(path, 1);
        line->addWidget(browse);
        sftpAuth_->addField(localized("endpoint.keyFile"), row);
        break;
    }
    case SftpAuthChoice::agent: {
        QLabel* hint = styledLabel(localized("endpoint.auth.agent.hint"), TextStyle::body, Emphasis::secondary);
        hint->setWordWrap(true);
        sftpAuth_->addRow(hint);
        break;
    }
    }
}

void RcloneRemoteEditor::buildCrypt() {
    auto* remote = new QComboBox;
    remote->setObjectName(QStringLiteral("rclone.crypt.remote"));
    remote->addItem(localized("rclone.crypt.remote.choose"), QString());
    for (const QString& name : form_.wrappableRemoteNames(state_.config().rcloneRemotes))
        remote->addItem(name, name);
    // A wrapped remote that is not configured stays as stored, shown as it is.
    const QString wrapped = form_.cryptRemoteName();
    if (!wrapped.isEmpty() && remote->findData(wrapped) < 0)
        remote->addItem(wrapped, wrapped);
    // `findData` gives -1 when nothing matches; `max` turns that into 0, the entry that asks for a
    // choice.
    remote->setCurrentIndex(std::max(0, remote->findData(wrapped)));
    auto* path = new QLineEdit(form_.cryptPath());
    path->setObjectName(QStringLiteral("rclone.crypt.path"));
    path->setPlaceholderText(QStringLiteral("backup"));
    // Remote and path are two rows but go through their own setters of `form_`. Both count as
    // changed values, since either one changes where the data lies.
    connect(remote, &QComboBox::activated, this, [this, remote](int index) {
        form_.setCryptRemoteName(remote->itemData(index).toString());
        entriesChanged(true);
    });
    connect(path, &QLineEdit::textEdited, this, [this](const QString& typed) {
        form_.setCryptPath(typed);
        entriesChanged(true);
    });
    FormSection* where = addSection(localized("rclone.crypt.where"), localized("rclone.crypt.where.footer"));
    where->addField(localized("rclone.crypt.remote"), remote);
    where->addField(localized("endpoint.path"), path);
    FormSection* keys = addSection(localized("rclone.crypt.keys"), localized("rclone.crypt.keys.footer"));
    keys->addField(localized("endpoint.password"), secretField(QStringLiteral("password")));
    keys->addField(localized("rclone.crypt.salt"), secretField(QStringLiteral("password2")));
}

void RcloneRemoteEditor::buildS3() {
    FormSection* section = addSection(localized("rclone.s3.section"));
    QList<std::pair<QString, QString>> providers;
    // Only the label of `Other` is translated. The stored value stays the literal `Other`, which
    // is also the fallback, so the entry is found in any language.
    for (const QString& provider : rcloneS3Providers())
        providers.append({provider == QLatin1String("Other") ? localized("rclone.s3.other") : provider, provider});
    section->addField(localized("rclone.s3.provider"), valuePicker(QStringLiteral("provider"), QStringLiteral("Other"), providers),
                      {.placement = FieldPlacement::afterLabel});
    section->addField(localized("rclone.s3.endpoint"), valueField(QStringLiteral("endpoint"), QStringLiteral("fsn1.your-objectstorage.com")));
    section->addField(localized("rclone.s3.region"), valueField(QStringLiteral("region"), QStringLiteral("fsn1")));
    section->addField(localized("rclone.s3.accessKey"), valueField(QStringLiteral("access_key_id"), {}));
    section->addField(localized("rclone.s3.secretKey"), secretField(QStringLiteral("secret_access_key")));
}

void RcloneRemoteEditor::buildB2() {
    FormSection* section = addSection(localized("rclone.b2.section"));
    section->addField(localized("rclone.b2.account"), valueField(QStringLiteral("account"), {}));
    section->addField(localized("rclone.b2.key"), secretField(QStringLiteral("key")));
}

void RcloneRemoteEditor::buildWebdav() {
    FormSection* section = addSection(localized("endpoint.server"));
    section->addField(localized("rclone.webdav.url"),
                      valueField(QStringLiteral("url"), QStringLiteral("https://cloud.example.com/remote.php/dav/files/me")));
    // Labels and stored values differ here: picking `Nextcloud` stores `nextcloud`.
    section->addField(localized("rclone.webdav.vendor"),
                      valuePicker(QStringLiteral("vendor"), QStringLiteral("other"),
                                  {{QStringLiteral("Nextcloud"), QStringLiteral("nextcloud")},
                                   {QStringLiteral("ownCloud"), QStringLiteral("owncloud")},
                                   {localized("rclone.s3.other"), QStringLiteral("other")}}));
    section->addField(localized("endpoint.username"), valueField(QStringLiteral("user"), {}));
    section->addField(localized("endpoint.password"), secretField(QStringLiteral("pass")));
}

// Ties a line edit to one parameter of `form_`, `key` being both the parameter's name and the end
// of the object name, as in `rclone.field.host`. The starting text is set before the connection is
// made and does not count as an edit.
QLineEdit* RcloneRemoteEditor::valueField(const QString& key, const QString& placeholder) {
    auto* field = new QLineEdit(form_.value(key));
    field->setObjectName(QStringLiteral("rclone.field.") + key);
    field->setPlaceholderText(placeholder);
    connect(field, &QLineEdit::textEdited, this, [this, key](const QString& typed) {
        form_.setValue(key, typed);
        entriesChanged(true);
    });
    return field;
}

// Like `valueField`, but for entries kept apart as secrets: the text is masked, and an edit leaves
// the pinned host keys alone, since a password does not change which server is meant.
QLineEdit* RcloneRemoteEditor::secretField(const QString& key) {
    auto* field = new QLineEdit(form_.secret(key));
    field->setObjectName(QStringLiteral("rclone.secret.") + key);
    field->setEchoMode(QLineEdit::Password);
    // A stored secret is announced by the placeholder, which shows only while the field is empty.
    if (form_.hasStoredSecret(key))
        field->setPlaceholderText(localized("rclone.secret.unchanged"));
    connect(field, &QLineEdit::textEdited, this, [this, key](const QString& typed) {
        form_.setSecret(key, typed);
        entriesChanged(false);
    });
    return field;
}

QComboBox* RcloneRemoteEditor::valuePicker(const QString& key, const QString& fallback,
                                           const QList<std::pair<QString, QString>>& choices) {
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("rclone.field.") + key);
    for (const auto& [label, value] : choices)
        picker->addItem(label, value);
    // The fallback is only displayed; `form_` is not written until the user picks an entry.
    const QString current = form_.value(key, fallback);
    // A value outside the list gets an entry of its own, so opening the editor neither hides nor
    // changes it. With the three vendors, a stored `sharepoint` is added at index 3 and selected,
    // while `nextcloud` is found at index 0.
    if (picker->findData(current) < 0)
        picker->addItem(current, current);
    picker->setCurrentIndex(picker->findData(current));
    connect(picker, &QComboBox::activated, this, [this, key, picker](int index) {
        form_.setValue(key, picker->itemData(index).toString());
        entriesChanged(true);
    });
    return picker;
}

// To be called after `form_` has been changed, as the validation in `refreshState` reads it.
// `valuesChanged` is true for edits that may point to another server and so make pinned host keys
// stale; secrets, the login method and the kind pass false.
void RcloneRemoteEditor::entriesChanged(bool valuesChanged) {
    // Counts up for every change, also with `valuesChanged` false. If a test starts at 4 and a
    // password is typed meanwhile, the counter is 5 when it ends and the keys it pinned are not
    // taken over.
    ++generation_;
    test_->clearOutcome();
    if (valuesChanged)
        form_.pinnedHostKeys.reset();
    refreshState();
}

// Works out buttons and note anew from the form and the flags, so it can be called at any time and
// as often as needed. It must follow each change of `busy_` or `saveError_`.
void RcloneRemoteEditor::refreshState() {
    const std::optional<QString> invalid = form_.validationMessage(state_.config().rcloneRemotes);
    setActionDisabled(invalid || test_->isTesting() || busy_);
    test_->setTestable(!invalid && !busy_);
    // One line serves both messages: what is wrong with the entries comes first, and a save error
    // shows only when they are valid.
    test_->setNote(invalid.value_or(saveError_.value_or(QString())));
}

void RcloneRemoteEditor::load() {
    if (!form_.existing) {
        refreshState();
        return;
    }
    form_.name = form_.existing->name;
    // Keeps the form from being saved or tested before its stored parameters are in it.
    busy_ = true;
    refreshState();
    // The task's thread gets its own copy and does not reach into `form_`.
    const RcloneRemote remote = *form_.existing;
    parametersTask_.start([remote](std::stop_token) { return loadRemoteParameters(remote); },
                          [this](const Attempt<RcloneParameters>& loaded) {
                              busy_ = false;
                              if (auto* parameters = std::get_if<RcloneParameters>(&loaded))
                                  form_.applyLoaded(*parameters);
                              else
                                  form_.loadError = std::get<QString>(loaded);
                              // Needed after success because the fields take their text from
                              // `form_` only when they are made.
                              rebuildForm();
                              refreshState();
                          });
}

void RcloneRemoteEditor::save() {
    // The same conditions that disable the button, checked again for calls that arrive by another
    // way.
    if (busy_ || test_->isTesting() || form_.validationMessage(state_.config().rcloneRemotes))
        return;
    busy_ = true;
    refreshState();
    // Taken once, so parameters and remote come from the same entries even if the user types on
    // while the parameters are being built.
    const RcloneRemoteForm snapshot = form_;
    parametersTask_.start([snapshot](std::stop_token) { return snapshot.buildParameters(); },
                          [this, remote = snapshot.buildRemote()](const Attempt<RcloneParameters>& built) {
                              if (auto* failure = std::get_if<QString>(&built)) {
                                  busy_ = false;
                                  saveError_ = *failure;
                                  refreshState();
                                  return;
                              }
                              // `busy_` stays set from the build through the end of this save, so
                              // no second save can slip in between the two steps. On success the
                              // sheet closes; on failure it stays open with the entries and shows
                              // the error.
                              state_.saveRcloneRemote(remote, std::get<RcloneParameters>(built), this,
                                                      [this](const std::optional<QString>& error) {
                                                          busy_ = false;
                                                          if (!error)
                                                              return dismiss();
                                                          saveError_ = *error;
                                                          refreshState();
                                                      });
                          });
}

// Gives the test row two parts: `test`, which touches nothing but its copies, and `ended`, which
// may use the editor again.
ConnectionTestRow::Run RcloneRemoteEditor::connectionTest() {
    const RcloneRemoteForm snapshot = form_;
    const std::vector<RcloneRemote> configured = state_.config().rcloneRemotes;
    // Filled by the test's thread; read on the UI thread only once the test has ended.
    auto pinned = std::make_shared<std::optional<QString>>();
    // `generation_` is copied when the run is made, along with the form, so the number stands for
    // the entries being tested.
    return {.test =
                [snapshot, configured, pinned](std::stop_token stop) {
                    RcloneParameters parameters;
                    try {
                        // Caught here so that a failed build becomes an ordinary failed outcome.
                        // `pinned` then stays empty and `ended` leaves the keys in the form as
                        // they were.
                        parameters = snapshot.buildParameters();
                    } catch (const std::exception& error) {
                        return ConnectionTestOutcome::failed(errorText(error));
                    }
                    RcloneRemoteTestResult result = testRcloneRemote(snapshot.buildRemote(), parameters, configured, stop);
                    *pinned = result.pinnedHostKeys;
                    return result.outcome;
                },
            .ended =
                [this, pinned, generation = generation_] {
                    // Keys pinned for entries the user has changed since would belong to another server.
                    if (*pinned && generation == generation_)
                        form_.pinnedHostKeys = *pinned;
                    return true;
                }};
}

} // namespace ordel
