/*
 * Edits the SFTP settings of one endpoint: server, authentication, stored password and a
 * connection test. What the user enters goes through write, which takes over the new endpoint and
 * signals it; setEndpoint takes one from outside without a signal. Fields, visible rows and
 * buttons are then derived again from the endpoint in refresh. The typed password is kept out of
 * the endpoint: it is looked up and saved in the keyring by identity, and since those answers
 * arrive later, each is matched with the identity it was asked for.
 */
#include "ui/editor/SftpConfigSheet.h"

#include "app/AppState.h"
#include "app/EditorFormatting.h"
#include "app/SftpConnectionTest.h"
#include "kit/FilePickers.h"
#include "kit/FormLayout.h"
#include "kit/KeptFocus.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ordel {

namespace {

SheetOptions sheetOptions() {
    return {.title = localized("endpoint.sftp.title"), .cancelLabel = localized("action.close")};
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& placeholder = {}) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(placeholder);
    return field;
}

// A cleared field becomes the same as one never filled in, so emptying it again does not leave an
// endpoint that differs from the original.
std::optional<QString> noneWhenEmpty(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

/// The method index of the picker: agent, keychain, key file.
int methodIndex(const Endpoint& endpoint) {
    // An endpoint without a method is shown as agent, the first entry.
    if (!endpoint.sftpAuthMethod)
        return 0;
    // The cast holds only while the enum and the picker's entries share one order: 0 agent, 1
    // keychain, 2 key file.
    return int(endpoint.sftpAuthMethod->method);
}

/// The green seal and text that say the keyring holds a password for the host, port and user.
QWidget* storedPasswordBadge(QWidget* parent) {
    auto* badge = new QWidget(parent);
    badge->setObjectName(QStringLiteral("sftp.passwordStored"));
    auto* row = rowLayout(badge, 4);
    const QColor green = Theme::color(SystemColor::green, badge->palette());
    QLabel* seal = symbolLabel(QStringLiteral("checkmark.seal.fill"), green, Theme::lineHeight(TextStyle::body), badge);
    seal->setObjectName(QStringLiteral("sftp.passwordStored.symbol"));
    auto* label = styledLabel(localized("endpoint.password.exists"), TextStyle::body, Emphasis::primary, badge);
    Theme::setForeground(label, green);
    row->addWidget(seal);
    row->addWidget(label, 1);
    return badge;
}

} // namespace

SftpConfigSheet::SftpConfigSheet(QWidget* parent, AppState& state, const Endpoint& endpoint)
    : SheetContainer(parent, sheetOptions(), [this] { dismiss(); }), state_(state), endpoint_(endpoint) {
    setObjectName(QStringLiteral("sftpSheet"));
    auto* form = new Form;
    buildServer(form->addSection(localized("endpoint.server")));
    buildAuthentication(form->addSection(localized("endpoint.auth")));
    // The row gets a function, not the settings, so a run can start from the endpoint as it is at
    // that moment.
    test_ = new ConnectionTestRow(QStringLiteral("sftp.test"), [this] { return connectionTest(); });
    connect(test_, &ConnectionTestRow::testingChanged, this, &SftpConfigSheet::refresh);
    form->addWidget(test_);
    contentLayout()->addWidget(form);
    // refresh touches the widgets of both sections and the test row, so all of them have to exist
    // by now. The lookup comes after it, and its answer refreshes once more.
    refresh();
    lookUpStoredPassword();
}

SftpConfigSheet::~SftpConfigSheet() = default;

void SftpConfigSheet::buildServer(FormSection* section) {
    host_ = lineEdit(nullptr, "sftp.host", QStringLiteral("nas.example.org"));
    auto* portRow = new QWidget;
    port_ = lineEdit(portRow, "sftp.port", QStringLiteral("22"));
    port_->setFixedWidth(Theme::spacing(80));
    portError_ = styledLabel(localized("endpoint.port.invalid"), TextStyle::caption, Emphasis::primary, portRow);
    portError_->setObjectName(QStringLiteral("sftp.portError"));
    portError_->setWordWrap(true);
    Theme::setForeground(portError_, Theme::color(SystemColor::red, palette()));
    portError_->hide();
    auto* portLayout = rowLayout(portRow);
    portLayout->addWidget(port_);
    portLayout->addWidget(portError_, 1);
    portLayout->addStretch(0);
    user_ = lineEdit(nullptr, "sftp.user");
    path_ = lineEdit(nullptr, "sftp.path", QStringLiteral("/path/on/server"));
    section->addField(localized("endpoint.host"), host_);
    section->addField(localized("endpoint.port"), portRow);
    section->addField(localized("endpoint.username"), user_);
    section->addField(localized("endpoint.path"), path_);

    // textEdited reports typing only, not setText, so the values that refresh puts into the fields
    // are not taken for edits.
    connect(host_, &QLineEdit::textEdited, this, [this](const QString& value) {
        Endpoint changed = endpoint_;
        changed.sftpHost = noneWhenEmpty(value);
        write(changed);
    });
    connect(port_, &QLineEdit::textEdited, this, [this](const QString& value) {
        const PortEntry entry = parsePortText(value);
        portError_->setVisible(!entry.isValid);
        // A text that is no valid port is not written: the endpoint keeps its last valid port.
        // refresh still has to run, because the test is turned off by the text in the field and
        // not by the endpoint.
        if (!entry.isValid) {
            refresh();
            return;
        }
        Endpoint changed = endpoint_;
        changed.sftpPort = entry.port;
        write(changed);
    });
    connect(user_, &QLineEdit::textEdited, this, [this](const QString& value) {
        Endpoint changed = endpoint_;
        changed.sftpUsername = noneWhenEmpty(value);
        write(changed);
    });
    connect(path_, &QLineEdit::textEdited, this, [this](const QString& value) {
        Endpoint changed = endpoint_;
        changed.path = value;
        write(changed);
    });
}

void SftpConfigSheet::buildAuthentication(FormSection* section) {
    method_ = new QComboBox;
    method_->setObjectName(QStringLiteral("sftp.method"));
    method_->addItems({localized("endpoint.auth.agent"), localized("endpoint.auth.keychain"), localized("endpoint.keyFile")});
    section->addField(localized("endpoint.auth.method"), method_, {.placement = FieldPlacement::afterLabel});

    agentHint_ = styledLabel(localized("endpoint.auth.agent.hint"), TextStyle::body, Emphasis::secondary);
    agentHint_->setWordWrap(true);
    section->addRow(agentHint_);

    section->addRow(stored_ = storedPasswordBadge(nullptr));

    auto* passwordColumn = new QWidget;
    auto* passwordStack = columnLayout(passwordColumn);
    auto* passwordLine = new QHBoxLayout;
    passwordLine->setSpacing(Theme::spacing(8));
    password_ = lineEdit(passwordColumn, "sftp.password");
    password_->setEchoMode(QLineEdit::Password);
    // Has no text here; refreshPasswordState labels it as Save or as saved.
    savePassword_ = new QPushButton(passwordColumn);
    savePassword_->setObjectName(QStringLiteral("sftp.savePassword"));
    savePassword_->setAutoDefault(false);
    passwordLine->addWidget(password_, 1);
    passwordLine->addWidget(savePassword_);
    passwordStack->addLayout(passwordLine);
    passwordStatus_ = styledLabel({}, TextStyle::caption, Emphasis::secondary, passwordColumn);
    passwordStatus_->setObjectName(QStringLiteral("sftp.passwordStatus"));
    passwordStatus_->setWordWrap(true);
    passwordStack->addWidget(passwordStatus_);
    const FormField passwordField = section->addField(localized("endpoint.password"), passwordColumn, {.labelAtTop = true});
    passwordRow_ = passwordField.row;
    passwordLabel_ = passwordField.label;

    auto* keyFileControls = new QWidget;
    auto* keyRow = rowLayout(keyFileControls, 8);
    keyFile_ = lineEdit(keyFileControls, "sftp.keyFile", QStringLiteral("~/.ssh/id_ed25519"));
    auto* browse = new QPushButton(localized("action.browse"), keyFileControls);
    browse->setObjectName(QStringLiteral("sftp.browseKey"));
    browse->setAutoDefault(false);
    keyRow->addWidget(keyFile_, 1);
    keyRow->addWidget(browse);
    keyFileRow_ = section->addField(localized("endpoint.keyFile"), keyFileControls).row;

    // activated is sent for the user's choice and not when refresh sets the index. Key file starts
    // with an empty path, to be typed or browsed for.
    connect(method_, &QComboBox::activated, this, [this](int index) {
        Endpoint changed = endpoint_;
        changed.sftpAuthMethod = index == 1   ? SFTPAuth::keychain()
                                 : index == 2 ? SFTPAuth::keyFile(QString())
                                              : SFTPAuth::agent();
        write(changed);
    });
    connect(password_, &QLineEdit::textEdited, this, [this] {
        // The password is not part of the endpoint, so this does not go through write. New text is
        // no longer what was saved, and an earlier test result says nothing about it.
        savedFor_.reset();
        test_->clearOutcome();
        refresh();
    });
    connect(savePassword_, &QPushButton::clicked, this, &SftpConfigSheet::savePassword);
    connect(keyFile_, &QLineEdit::textEdited, this, [this](const QString& value) {
        Endpoint changed = endpoint_;
        changed.sftpAuthMethod = SFTPAuth::keyFile(value);
        write(changed);
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        chooseFile(this, [this](const QString& file) {
            // The endpoint is read when the file has been chosen, so changes made while the picker
            // was open are kept.
            Endpoint changed = endpoint_;
            changed.sftpAuthMethod = SFTPAuth::keyFile(file);
            write(changed);
        });
    });
}

// For values from outside, and the common path of write. An equal endpoint stops here, which also
// ends the round trip when the owner hands back what endpointEdited has just told it.
void SftpConfigSheet::setEndpoint(const Endpoint& endpoint) {
    if (endpoint == endpoint_)
        return;
    // Has to be read before endpoint_ is replaced. The keyring is asked again only when the
    // identity changed, not for a new path on the server, for example.
    const SftpIdentity before = identity();
    endpoint_ = endpoint;
    test_->clearOutcome();
    if (identity() != before)
        lookUpStoredPassword();
    refresh();
}

void SftpConfigSheet::write(const Endpoint& endpoint) {
    if (endpoint == endpoint_)
        return;
    setEndpoint(endpoint);
    // Sent last, so a listener that reads the sheet finds it up to date.
    emit endpointEdited(endpoint_);
}

// Has three answers: false without a complete identity, empty while the answer for the current
// identity is still unknown, and otherwise what the keyring said.
std::optional<bool> SftpConfigSheet::hasStoredPassword() const {
    const SftpIdentity current = identity();
    if (!current.isComplete())
        return false;
    // The last answer belongs to another identity, or there has been none so far.
    if (storedFor_ != current)
        return std::nullopt;
    return storedAnswer_;
}

// Typing clears savedFor_, while a changed identity merely stops matching it. Going to another
// host and back therefore counts as saved again, as long as the password text was left alone.
bool SftpConfigSheet::isPasswordSaved() const { return savedFor_ && *savedFor_ == identity(); }

// Holds the test back: it is given the endpoint alone and would know nothing of a password that is
// typed but not saved.
bool SftpConfigSheet::needsPasswordSave() const {
    const bool keychain = endpoint_.sftpAuthMethod && endpoint_.sftpAuthMethod->method == SFTPAuth::Method::keychain;
    return keychain && !password_->text().isEmpty() && !isPasswordSaved();
}

void SftpConfigSheet::lookUpStoredPassword() {
    const SftpIdentity asked = identity();
    // An error reported for the former identity must not stay beside the new one.
    keyringError_.reset();
    if (!asked.isComplete()) {
        // Stops a lookup still running for an earlier identity, as there is nothing to replace it
        // with.
        passwordLookup_.cancel();
        return;
    }
    // Read once per identity; a later identity's lookup replaces this one.
    passwordLookup_.start([asked](std::stop_token) { return checkStoredSftpPassword(asked); },
                          [this, asked](Attempt<StoredPasswordCheck> read) {
                              // A lookup that failed outright carries a text in place of a result.
                              // It is turned into "no password" with that text as the error, so
                              // both kinds of failure end up in the status line.
                              const StoredPasswordCheck found = std::holds_alternative<StoredPasswordCheck>(read)
                                                                    ? std::get<StoredPasswordCheck>(read)
                                                                    : StoredPasswordCheck{false, std::get<QString>(read)};
                              // Filed under the identity that was asked for, not the current one,
                              // so hasStoredPassword can tell an answer that no longer fits.
                              storedFor_ = asked;
                              storedAnswer_ = found.exists;
                              keyringError_ = found.error;
                              refresh();
                          });
}

void SftpConfigSheet::savePassword() {
    // Identity and text are copied now, because the user can go on typing before the answer
    // arrives and the callback compares against them.
    const SftpIdentity target = identity();
    const QString secret = password_->text();
    if (!target.isComplete() || secret.isEmpty() || saving_)
        return;
    // Keeps a second save from starting; the refresh that follows turns the button off until the
    // callback has run.
    saving_ = true;
    refresh();
    state_.saveSftpPassword(target, secret, this, [this, target, secret](const std::optional<QString>& error) {
        // Cleared on failure as well, so that the save can be tried again.
        saving_ = false;
        keyringError_ = error;
        // Saved only for what was saved: the same identity and the same typed text.
        if (!error && identity() == target && password_->text() == secret) {
            // The first value turns the button to its saved label; the other two show the
            // stored-password badge without asking the keyring again.
            savedFor_ = target;
            storedFor_ = target;
            storedAnswer_ = true;
        }
        refresh();
    });
}

ConnectionTestRow::Run SftpConfigSheet::connectionTest() const {
    // The test works on a copy of its own, so later edits do not reach a running test, and the
    // same copy serves to tell afterwards whether the settings are still those tested.
    const Endpoint snapshot = endpoint_;
    return {.test = [snapshot](std::stop_token stop) { return testSFTPConnection(snapshot, stop); },
            // An outcome for settings that changed meanwhile would mislead: it is dropped.
            .ended = [this, snapshot] { return endpoint_ == snapshot; }};
}

// Can be called at any time and as often as needed: it reads the endpoint and sends no edit.
void SftpConfigSheet::refresh() {
    auto show = [](QLineEdit* field, const QString& value) {
        // setText would move the cursor to the end and drop the undo history, so a field that
        // already holds the value, such as the one being typed in, is left alone.
        if (field->text() != value)
            field->setText(value);
    };
    show(host_, endpoint_.sftpHost.value_or(QString()));
    // The port field keeps what the user typed while it says the same (or is being corrected).
    const PortEntry typed = parsePortText(port_->text());
    // A valid entry without a number counts as 22. With an effective port of 22 the field thus
    // stays empty and shows its placeholder; with 2222 it is filled with "2222".
    if (typed.isValid && typed.port.value_or(22) != endpoint_.effectiveSftpPort())
        show(port_, QString::number(endpoint_.effectiveSftpPort()));
    if (!typed.isValid && !port_->hasFocus())
        portError_->show();
    show(user_, endpoint_.sftpUsername.value_or(QString()));
    show(path_, endpoint_.path);
    {
        const QSignalBlocker blocker(method_);
        method_->setCurrentIndex(methodIndex(endpoint_));
    }
    const int method = methodIndex(endpoint_);
    // Index 0 shows the hint, 1 the password row and 2 the key file row, so at most one of them is
    // visible.
    agentHint_->setVisible(method == 0);
    passwordRow_->setVisible(method == 1);
    keyFileRow_->setVisible(method == 2);
    const bool keyFile = endpoint_.sftpAuthMethod && endpoint_.sftpAuthMethod->method == SFTPAuth::Method::keyFile;
    // The path is part of the key file method, so choosing another method empties the field.
    show(keyFile_, keyFile ? endpoint_.sftpAuthMethod->path : QString());
    refreshPasswordState();

    const bool hasHost = endpoint_.sftpHost && !endpoint_.sftpHost->isEmpty();
    // The port text is checked itself, because the endpoint still holds the last valid port while
    // the field is wrong.
    test_->setTestable(hasHost && !needsPasswordSave() && parsePortText(port_->text()).isValid,
                       needsPasswordSave() ? localized("sftp.test.savePassword") : QString());
}

void SftpConfigSheet::refreshPasswordState() {
    // An answer still on its way counts as no stored password, so the badge appears only once the
    // keyring has confirmed it.
    const bool stored = hasStoredPassword().value_or(false);
    stored_->setVisible(stored && methodIndex(endpoint_) == 1);
    passwordLabel_->setText(localized(stored ? "endpoint.password.new" : "endpoint.password"));
    password_->setAccessibleName(passwordLabel_->text());
    const bool saved = isPasswordSaved();
    savePassword_->setText(localized(saved ? "endpoint.password.saved" : "action.save"));
    const bool missingIdentity = !identity().isComplete();
    // Pressing Save disables the very button that has the focus, and Qt would then pass the focus
    // on; the helper is there to keep it.
    setEnabledKeepingFocus(savePassword_,
                           !password_->text().isEmpty() && !saved && !isTesting() && !saving_ && !missingIdentity,
                           savePassword_->parentWidget());
    // Why Save is off, or what the keyring said; never silence.
    if (keyringError_) {
        // A keyring error goes before the hint about missing host data, which would otherwise hide
        // it.
        passwordStatus_->setText(*keyringError_);
        Theme::setForeground(passwordStatus_, Theme::color(SystemColor::red, palette()));
    } else {
        passwordStatus_->setText(missingIdentity ? localized("endpoint.password.needsHost") : QString());
        Theme::setForeground(passwordStatus_, Theme::foreground(Emphasis::secondary, palette()));
    }
    // An empty status line is hidden so that it takes no room below the field.
    passwordStatus_->setVisible(!passwordStatus_->text().isEmpty());
}

} // namespace ordel
