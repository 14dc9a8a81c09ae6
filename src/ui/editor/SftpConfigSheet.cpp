#include "ui/editor/SftpConfigSheet.h"

#include "app/AppState.h"
#include "app/EditorFormatting.h"
#include "kit/BusySpinner.h"
#include "kit/FilePickers.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "sftp/ConnectionTest.h"
#include "kit/FormLayout.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ordel {

namespace {

QString text(const char* key) { return localized(QString::fromLatin1(key)); }

SheetOptions sheetOptions() {
    SheetOptions options;
    options.title = text("endpoint.sftp.title");
    options.cancelLabel = text("action.close");
    options.returnAnswers = true;
    options.width = 520;
    return options;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& placeholder = {}) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(placeholder);
    return field;
}

std::optional<QString> noneWhenEmpty(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

/// The method index of the picker: agent, keychain, key file.
int methodIndex(const Endpoint& endpoint) {
    if (!endpoint.sftpAuthMethod)
        return 0;
    return int(endpoint.sftpAuthMethod->method);
}

/// The green seal and text that say the keyring holds a password for the host, port and user.
QWidget* storedPasswordBadge(QWidget* parent) {
    auto* badge = new QWidget(parent);
    badge->setObjectName(QStringLiteral("sftp.passwordStored"));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::spacing(4));
    const QColor green = Theme::color(SystemColor::green, badge->palette());
    auto* seal = new QLabel(badge);
    seal->setObjectName(QStringLiteral("sftp.passwordStored.symbol"));
    const int side = seal->fontMetrics().height();
    seal->setPixmap(symbolIcon(QStringLiteral("checkmark.seal.fill"), green).pixmap(side, side));
    auto* label = new QLabel(text("endpoint.password.exists"), badge);
    Theme::setForeground(label, green);
    row->addWidget(seal);
    row->addWidget(label, 1);
    return badge;
}

} // namespace

SftpConfigSheet::SftpConfigSheet(QWidget* parent, AppState& state, const Endpoint& endpoint)
    : SheetContainer(parent, sheetOptions(), [this] { dismiss(); }), state_(state), endpoint_(endpoint) {
    setObjectName(QStringLiteral("sftpSheet"));
    contentLayout()->setSpacing(Theme::spacing(18));
    contentLayout()->addWidget(buildServer());
    contentLayout()->addWidget(buildAuthentication());
    contentLayout()->addWidget(buildTest());
    alignLabelColumn();
    refresh();
    lookUpStoredPassword();
}

QLabel* SftpConfigSheet::fieldLabel(const QString& label, QWidget* field, QWidget* parent) {
    auto* title = new QLabel(label, parent);
    title->setBuddy(field); // names the field for assistive technologies
    fieldLabels_.append(title);
    return title;
}

/// The fields of the authentication rows start where the server's do.
void SftpConfigSheet::alignLabelColumn() {
    // The password row's label changes once a password is stored: room for the longer text.
    int passwordWidth = 0;
    for (const char* key : {"endpoint.password", "endpoint.password.new"})
        passwordWidth = std::max(passwordWidth, passwordLabel_->fontMetrics().horizontalAdvance(text(key)));
    alignFieldLabels(fieldLabels_, passwordWidth);
}

SftpConfigSheet::~SftpConfigSheet() = default;

QWidget* SftpConfigSheet::buildServer() {
    auto* section = new FormSection(text("endpoint.server"));
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(Theme::spacing(12));
    layout->setVerticalSpacing(Theme::spacing(10));
    host_ = lineEdit(grid, "sftp.host", QStringLiteral("nas.example.org"));
    port_ = lineEdit(grid, "sftp.port", QStringLiteral("22"));
    port_->setFixedWidth(Theme::spacing(80));
    portError_ = new QLabel(text("endpoint.port.invalid"), grid);
    portError_->setObjectName(QStringLiteral("sftp.portError"));
    portError_->setWordWrap(true);
    Theme::apply(portError_, TextStyle::caption);
    Theme::setForeground(portError_, Theme::color(SystemColor::red, palette()));
    portError_->hide();
    user_ = lineEdit(grid, "sftp.user");
    path_ = lineEdit(grid, "sftp.path", QStringLiteral("/path/on/server"));
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port_);
    portRow->addWidget(portError_, 1);
    portRow->addStretch(0);
    layout->addWidget(fieldLabel(text("endpoint.host"), host_), 0, 0);
    layout->addWidget(host_, 0, 1);
    layout->addWidget(fieldLabel(text("endpoint.port"), port_), 1, 0);
    layout->addLayout(portRow, 1, 1);
    layout->addWidget(fieldLabel(text("endpoint.username"), user_), 2, 0);
    layout->addWidget(user_, 2, 1);
    layout->addWidget(fieldLabel(text("endpoint.path"), path_), 3, 0);
    layout->addWidget(path_, 3, 1);
    section->addRow(grid);

    connect(host_, &QLineEdit::textEdited, this, [this](const QString& value) {
        Endpoint changed = endpoint_;
        changed.sftpHost = noneWhenEmpty(value);
        write(changed);
    });
    connect(port_, &QLineEdit::textEdited, this, [this](const QString& value) {
        const PortEntry entry = parsePortText(value);
        portError_->setVisible(!entry.isValid);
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
    return section;
}

QWidget* SftpConfigSheet::buildAuthentication() {
    auto* section = new FormSection(text("endpoint.auth"));
    method_ = new QComboBox;
    method_->setObjectName(QStringLiteral("sftp.method"));
    method_->addItems({text("endpoint.auth.agent"), text("endpoint.auth.keychain"), text("endpoint.keyFile")});
    auto* methodRow = new QWidget;
    auto* methodLayout = new QHBoxLayout(methodRow);
    methodLayout->setContentsMargins(0, 0, 0, 0);
    methodLayout->setSpacing(Theme::spacing(12));
    methodLayout->addWidget(fieldLabel(text("endpoint.auth.method"), method_, methodRow));
    methodLayout->addWidget(method_);
    methodLayout->addStretch(1);
    section->addRow(methodRow);

    methodRows_ = new QStackedWidget;
    auto* hint = new QLabel(text("endpoint.auth.agent.hint"));
    hint->setWordWrap(true);
    Theme::apply(hint, TextStyle::body, Emphasis::secondary);
    methodRows_->addWidget(hint);

    auto* keychain = new QWidget;
    auto* keychainColumn = new QVBoxLayout(keychain);
    keychainColumn->setContentsMargins(0, 0, 0, 0);
    keychainColumn->addWidget(stored_ = storedPasswordBadge(keychain));
    auto* passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(Theme::spacing(12));
    password_ = lineEdit(keychain, "sftp.password");
    passwordLabel_ = fieldLabel(QString(), password_, keychain);
    password_->setEchoMode(QLineEdit::Password);
    savePassword_ = new QPushButton(keychain);
    savePassword_->setObjectName(QStringLiteral("sftp.savePassword"));
    savePassword_->setAutoDefault(false);
    passwordRow->addWidget(passwordLabel_);
    passwordRow->addWidget(password_, 1);
    passwordRow->addWidget(savePassword_);
    keychainColumn->addLayout(passwordRow);
    passwordStatus_ = new QLabel(keychain);
    passwordStatus_->setObjectName(QStringLiteral("sftp.passwordStatus"));
    passwordStatus_->setWordWrap(true);
    Theme::apply(passwordStatus_, TextStyle::caption, Emphasis::secondary);
    keychainColumn->addWidget(passwordStatus_);
    methodRows_->addWidget(keychain);

    auto* keyFile = new QWidget;
    auto* keyRow = new QHBoxLayout(keyFile);
    keyRow->setContentsMargins(0, 0, 0, 0);
    keyRow->setSpacing(Theme::spacing(12));
    keyFile_ = lineEdit(keyFile, "sftp.keyFile", QStringLiteral("~/.ssh/id_ed25519"));
    auto* browse = new QPushButton(text("action.browse"), keyFile);
    browse->setObjectName(QStringLiteral("sftp.browseKey"));
    browse->setAutoDefault(false);
    keyRow->addWidget(fieldLabel(text("endpoint.keyFile"), keyFile_, keyFile));
    keyRow->addWidget(keyFile_, 1);
    keyRow->addWidget(browse);
    methodRows_->addWidget(keyFile);
    // The stack is as tall as the page shown, not its tallest page: a one-line key file row
    // sits close under the method picker instead of floating in the password page's room.
    auto fitShownPage = [this](int shown) {
        for (int i = 0; i < methodRows_->count(); ++i)
            methodRows_->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                                  i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        methodRows_->updateGeometry();
    };
    connect(methodRows_, &QStackedWidget::currentChanged, this, fitShownPage);
    fitShownPage(methodRows_->currentIndex());
    section->addRow(methodRows_);

    connect(method_, &QComboBox::activated, this, [this](int index) {
        Endpoint changed = endpoint_;
        changed.sftpAuthMethod = index == 1   ? SFTPAuth::keychain()
                                 : index == 2 ? SFTPAuth::keyFile(QString())
                                              : SFTPAuth::agent();
        write(changed);
    });
    connect(password_, &QLineEdit::textEdited, this, [this] {
        savedFor_.reset();
        outcome_.reset();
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
            Endpoint changed = endpoint_;
            changed.sftpAuthMethod = SFTPAuth::keyFile(file);
            write(changed);
        });
    });
    return section;
}

QWidget* SftpConfigSheet::buildTest() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::spacing(10));
    test_ = new QPushButton(text("sftp.test"), row);
    test_->setObjectName(QStringLiteral("sftp.test"));
    test_->setAutoDefault(false);
    testingLabel_ = new BusyLabel(text("status.connecting"), row);
    testingLabel_->setObjectName(QStringLiteral("sftp.testing"));
    result_ = new ConnectionTestResult(row);
    layout->addWidget(test_, 0, Qt::AlignTop);
    layout->addWidget(testingLabel_);
    layout->addWidget(result_, 1);
    layout->addStretch(0);
    connect(test_, &QPushButton::clicked, this, &SftpConfigSheet::runConnectionTest);
    return row;
}

void SftpConfigSheet::setEndpoint(const Endpoint& endpoint) {
    if (endpoint == endpoint_)
        return;
    const SftpIdentity before = identity();
    endpoint_ = endpoint;
    outcome_.reset();
    if (identity() != before)
        lookUpStoredPassword();
    refresh();
}

void SftpConfigSheet::write(const Endpoint& endpoint) {
    if (endpoint == endpoint_)
        return;
    setEndpoint(endpoint);
    emit endpointEdited(endpoint_);
}

std::optional<bool> SftpConfigSheet::hasStoredPassword() const {
    const SftpIdentity current = identity();
    if (!current.isComplete())
        return false;
    if (storedFor_ != current)
        return std::nullopt;
    return storedAnswer_;
}

bool SftpConfigSheet::isPasswordSaved() const { return savedFor_ && *savedFor_ == identity(); }

bool SftpConfigSheet::needsPasswordSave() const {
    const bool keychain = endpoint_.sftpAuthMethod && endpoint_.sftpAuthMethod->method == SFTPAuth::Method::keychain;
    return keychain && !password_->text().isEmpty() && !isPasswordSaved();
}

void SftpConfigSheet::lookUpStoredPassword() {
    const SftpIdentity asked = identity();
    keyringError_.reset();
    if (!asked.isComplete()) {
        passwordLookup_.cancel();
        return;
    }
    // Read once per identity; a later identity's lookup replaces this one.
    passwordLookup_.start([asked](std::stop_token) { return checkStoredSftpPassword(asked); },
                          [this, asked](Attempt<StoredPasswordCheck> read) {
                              const StoredPasswordCheck found = std::holds_alternative<StoredPasswordCheck>(read)
                                                                    ? std::get<StoredPasswordCheck>(read)
                                                                    : StoredPasswordCheck{false, std::get<QString>(read)};
                              storedFor_ = asked;
                              storedAnswer_ = found.exists;
                              keyringError_ = found.error;
                              refresh();
                          });
}

void SftpConfigSheet::savePassword() {
    const SftpIdentity target = identity();
    const QString secret = password_->text();
    if (!target.isComplete() || secret.isEmpty() || saving_)
        return;
    saving_ = true;
    refresh();
    state_.saveSftpPassword(target, secret, this, [this, target, secret](const std::optional<QString>& error) {
        saving_ = false;
        keyringError_ = error;
        // Saved only for what was saved: the same identity and the same typed text.
        if (!error && identity() == target && password_->text() == secret) {
            savedFor_ = target;
            storedFor_ = target;
            storedAnswer_ = true;
        }
        refresh();
    });
}

void SftpConfigSheet::runConnectionTest() {
    if (connectionTest_.isRunning())
        return;
    outcome_.reset();
    const Endpoint snapshot = endpoint_;
    connectionTest_.start([snapshot](std::stop_token) { return testSFTPConnection(snapshot); },
                          [this, snapshot](Attempt<ConnectionTestOutcome> finished) {
                              // An outcome for settings that changed meanwhile would mislead: drop it.
                              if (endpoint_ == snapshot)
                                  outcome_ = std::holds_alternative<ConnectionTestOutcome>(finished)
                                                 ? std::get<ConnectionTestOutcome>(finished)
                                                 : ConnectionTestOutcome::failed(std::get<QString>(finished));
                              refresh();
                          });
    refresh();
}

void SftpConfigSheet::refresh() {
    auto show = [](QLineEdit* field, const QString& value) {
        if (field->text() != value)
            field->setText(value);
    };
    show(host_, endpoint_.sftpHost.value_or(QString()));
    // The port field keeps what the user typed while it says the same (or is being corrected).
    const PortEntry typed = parsePortText(port_->text());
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
    methodRows_->setCurrentIndex(methodIndex(endpoint_));
    const bool keyFile = endpoint_.sftpAuthMethod && endpoint_.sftpAuthMethod->method == SFTPAuth::Method::keyFile;
    show(keyFile_, keyFile ? endpoint_.sftpAuthMethod->path : QString());
    refreshPasswordState();

    const bool hasHost = endpoint_.sftpHost && !endpoint_.sftpHost->isEmpty();
    test_->setEnabled(!isTesting() && hasHost && !needsPasswordSave() && parsePortText(port_->text()).isValid);
    test_->setToolTip(needsPasswordSave() ? text("sftp.test.savePassword") : QString());
    testingLabel_->setVisible(isTesting());
    if (outcome_ && !isTesting())
        result_->showResult(outcome_->kind, connectionTestText(*outcome_));
    else
        result_->clear();
}

void SftpConfigSheet::refreshPasswordState() {
    const bool stored = hasStoredPassword().value_or(false);
    stored_->setVisible(stored);
    passwordLabel_->setText(text(stored ? "endpoint.password.new" : "endpoint.password"));
    const bool saved = isPasswordSaved();
    savePassword_->setText(text(saved ? "endpoint.password.saved" : "action.save"));
    const bool missingIdentity = !identity().isComplete();
    savePassword_->setEnabled(!password_->text().isEmpty() && !saved && !isTesting() && !saving_ && !missingIdentity);
    // Why Save is off, or what the keyring said; never silence.
    if (keyringError_) {
        passwordStatus_->setText(*keyringError_);
        Theme::setForeground(passwordStatus_, Theme::color(SystemColor::red, palette()));
    } else {
        passwordStatus_->setText(missingIdentity ? text("endpoint.password.needsHost") : QString());
        Theme::setForeground(passwordStatus_, Theme::foreground(Emphasis::secondary, palette()));
    }
    passwordStatus_->setVisible(!passwordStatus_->text().isEmpty());
}

} // namespace ordel
